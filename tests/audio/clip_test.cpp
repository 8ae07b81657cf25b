/*
 * Exercises engine::AudioClip and engine::AudioStream with input ranging from hand-made bytes to
 * the game's own sound files. Small WAV files are built in memory so that the expected samples can
 * be worked out by hand, while Ogg Vorbis input comes from sox or the assets folder. The prefetch
 * and music tests go through the AssetDb singleton and set its root first, because that state is
 * shared by the whole process. The music test takes a whole decode as its reference and requires
 * the pieces a stream hands out to equal it sample for sample, across the loop point and after a
 * rewind too.
 */
#include <gtest/gtest.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/assets/asset_db.h"
#include "platform/audio/audio.h"
#include "test_support.h"

namespace {

// A RIFF WAVE file with one fmt chunk (and an unrelated chunk first, as some tools write).
std::string Wav(int format, int channels, int rate, int bits, const std::string& data) {
    // The arguments are not checked against each other, so a test can ask for a header that makes
    // no sense: one channel of 4 bits gives a block size of 4 / 8 = 0.
    std::string b;
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, as RIFF stores numbers: 22050 is 0x5622 and goes out as 22 56 00 00.
        for (int i = 0; i < 4; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); };
    b += "RIFF";
    // RIFF counts the bytes after this field: 4 for WAVE, 12 for the LIST chunk, 8 + 16 for fmt, 8
    // for the data header, then the samples. A chunk added or resized below must change this sum.
    u32(uint32_t(4 + 12 + 8 + 16 + 8 + data.size()));
    b += "WAVE";
    b += "LIST";
    u32(4);
    b += "INFO";
    b += "fmt ";
    u32(16);
    u16(uint16_t(format));
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(uint16_t(bits));
    b += "data";
    u32(uint32_t(data.size()));
    return b + data;
}
// Takes ints because a value such as 0xff in a list of signed chars would be a narrowing error;
// the cast keeps the low eight bits.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int x : v)
        s.push_back(char(x));
    return s;
}
// Copies each float in the machine's own byte order, which is the order a WAV file needs on a
// little-endian host.
std::string Floats(std::initializer_list<float> v) {
    std::string s;
    for (float f : v) {
        char c[4];
        std::memcpy(c, &f, 4);
        s.append(c, 4);
    }
    return s;
}

}  // namespace

TEST(AudioClipDecode, WavSampleFormatsBecomeSixteenBit) {
    struct Case {
        const char* what;
        std::string file;
        int channels, rate;
        std::vector<int16_t> samples;
    };
    // How the values come out: 8-bit samples are centred on 128 and scaled by 256, so 255 gives
    // 127 * 256 = 32512. The 24-bit bytes 11 34 12 are 0x123411, whose upper 16 bits are 0x1234.
    // Floats are clamped to -1..1 and scaled by 32767, so 0.5 gives 16383.5, cut to 16383. Three
    // samples in a stereo file make one whole frame, and the third is dropped.
    const Case cases[] = {
        {"16-bit mono",
         Wav(1, 1, 22050, 16, Bytes({0x00, 0x80, 0xff, 0x7f, 0x01, 0x00})),
         1,
         22050,
         {-32768, 32767, 1}},
        {"8-bit unsigned", Wav(1, 1, 8000, 8, Bytes({0, 128, 255})), 1, 8000, {-32768, 0, 32512}},
        {"24-bit stereo keeps the top bytes",
         Wav(1, 2, 48000, 24, Bytes({0x11, 0x34, 0x12, 0xff, 0xff, 0xff})),
         2,
         48000,
         {0x1234, -1}},
        {"float, clamped",
         Wav(3, 1, 44100, 32, Floats({0.5f, -1.0f, 2.0f})),
         1,
         44100,
         {16383, -32767, 32767}},
        {"odd sample dropped from a stereo tail",
         Wav(1, 2, 44100, 16, Bytes({1, 0, 2, 0, 3, 0})),
         2,
         44100,
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto clip = engine::AudioClip::Decode(c.file, error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->sampleRate, c.rate);
        EXPECT_EQ(clip->samples, c.samples);
    }
}

TEST(AudioClipDecode, BadFilesAreRefusedWithAReason) {
    struct Case {
        std::string bytes;
        const char* reason;
    };
    // A valid file of 60 bytes: 56 of headers and two 16-bit samples. Its first 30 bytes hold the
    // RIFF header, the LIST chunk and only six bytes of the fmt chunk's own header.
    std::string wav = Wav(1, 1, 44100, 16, Bytes({1, 0, 2, 0}));
    const Case cases[] = {
        {"", "neither a WAV nor an Ogg Vorbis file"},
        {"hello, world!", "neither a WAV nor an Ogg Vorbis file"},
        {wav.substr(0, 30), "WAV file without fmt or data chunk"},
        {Wav(2, 1, 44100, 4, "xx"), "unsupported WAV format 2"},
        {Wav(1, 6, 44100, 16, "xxxx"), "unsupported WAV format 1 (16 bits, 6 channels"},
        {"OggS" + std::string(60, '\0'), "Ogg Vorbis stream could not be decoded"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::AudioClip::Decode(c.bytes, error));
        // Matched as a part of the message, so a reason may go on after the expected text, as the
        // one with the open bracket does.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A data chunk cut short keeps what is there.
    std::string error;
    // The data chunk still claims four bytes but only two are left, which is one whole sample.
    auto cut = engine::AudioClip::Decode(wav.substr(0, wav.size() - 2), error);
    ASSERT_TRUE(cut) << error;
    EXPECT_EQ(cut->samples, std::vector<int16_t>{1});
}

TEST(AudioClipDecode, OggVorbisDecodesToItsLength) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    std::string dir = testing_support::TempDir("ogg");
    std::string file = dir + "/tone.ogg";
    std::string cmd = "sox -n -r 44100 -c 1 " + file + " synth 0.5 sine 440 vol 0.5 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(file, std::ios::binary);
    // The extra brackets round the first iterator are needed: without them this line would declare
    // a function instead of a string.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string error;
    auto clip = engine::AudioClip::Decode(bytes, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->sampleRate, 44100);
    EXPECT_NEAR(clip->length(), 0.5, 0.01);
    int16_t peak = 0;
    for (int16_t s : clip->samples)
        peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
    // Half of full scale is 0.5 * 32768 = 16384; the margin of 1200, about 7 percent, leaves room
    // for lossy coding.
    EXPECT_NEAR(peak, 16384, 1200);
}

TEST(AudioClipPrefetch, ClipsDecodedAheadAreTheClipsTheLoaderWouldDecode) {
    // The game's own sounds (Ogg Vorbis) are decoded ahead on the worker, then loaded.
    const std::string& assets = testing_support::AssetsDir();
    auto& db = engine::AssetDb::Get();
    std::vector<std::shared_ptr<engine::AudioClip>> ahead;
    // Every clip decoded ahead is the one a load takes, however the root is spelt: one left
    // waiting is decoded twice and held for good.
    for (const std::string& root : {assets, assets + "/", assets + "/./"}) {
        SCOPED_TRACE(root);
        db.SetRoot(root);
        engine::audio::PrefetchClips("Sounds/Effects");
        EXPECT_GT(engine::audio::PrefetchesWaiting(), 10u);
        // Each round replaces the clips of the one before, so after the loop only those loaded
        // under the last spelling of the root are held.
        ahead = db.LoadAll<engine::AudioClip>("Sounds/Effects");
        EXPECT_EQ(engine::audio::PrefetchesWaiting(), 0u);
    }
    ASSERT_GT(ahead.size(), 10u);
    db.SetRoot(assets);  // forgets the cache: the same clips decoded on this thread
    for (const auto& clip : ahead) {
        SCOPED_TRACE(clip->path);
        auto again = db.Load<engine::AudioClip>(clip->path);
        ASSERT_TRUE(again);
        // The old clips are still held in ahead, so their addresses cannot be reused and a
        // different pointer proves a fresh decode.
        EXPECT_NE(again.get(), clip.get());
        EXPECT_EQ(again->sampleRate, clip->sampleRate);
        EXPECT_EQ(again->channels, clip->channels);
        EXPECT_EQ(again->samples, clip->samples);
    }
    // A folder that does not exist prefetches nothing and loads as before.
    engine::audio::PrefetchClips("NoSuchFolder");
    EXPECT_TRUE(db.Load<engine::AudioClip>(ahead.front()->path));
}

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a wrong path only
// shows when the bytes are used.
std::string ReadBytes(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An asset path without its extension, as AssetDb is given it; code that reads the file directly
// has to add .ogg.
const char kMusic[] = "Sounds/Musics/Mu_Game_Main";

}  // namespace

TEST(AudioClipStream, TheMusicIsStreamedAsTheSamplesOfTheWholeDecode) {
    auto& db = engine::AssetDb::Get();
    db.SetRoot(testing_support::AssetsDir());
    auto music = db.Load<engine::AudioClip>(kMusic);
    ASSERT_TRUE(music);
    ASSERT_TRUE(music->streamed()) << "a long clip stays encoded";
    EXPECT_TRUE(music->samples.empty());
    std::string error;
    auto whole = engine::AudioClip::Decode(music->encoded, error);
    ASSERT_TRUE(whole) << error;
    {
        // The decoder library's own whole-file decode is the reference.
        int channels = 0, rate = 0;
        short* out = nullptr;
        const int n =
            stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(music->encoded.data()),
                                     int(music->encoded.size()), &channels, &rate, &out);
        ASSERT_GT(n, 0);
        // The comparison is stored first because a failed ASSERT leaves the function, which would
        // skip the free. The library counts samples per channel, hence n times channels.
        const bool same =
            whole->samples == std::vector<int16_t>(out, out + size_t(n) * size_t(channels));
        std::free(out);
        ASSERT_TRUE(same) << "Decode differs from the library's whole decode";
    }
    EXPECT_EQ(music->channels, whole->channels);
    EXPECT_EQ(music->sampleRate, whole->sampleRate);
    ASSERT_EQ(music->frames(), whole->frames()) << "the silent backend times it by this length";
    EXPECT_LT(music->MemoryBytes() * 5, whole->MemoryBytes());

    // Pieces of uneven sizes, as the device asks, put together are the whole decode.
    engine::AudioStream stream(music);
    ASSERT_TRUE(stream.ok());
    const size_t ch = size_t(music->channels);
    std::vector<int16_t> got(whole->samples.size() + 4096 * ch, 0);
    size_t at = 0;
    // Sizes are in frames. They run from a single frame to 16384, so that reads start and stop at
    // many different places within the decoder's own blocks.
    const size_t pieces[] = {1, 1000, 16384, 7, 4096};
    for (size_t i = 0;; ++i) {
        const size_t asked = pieces[i % std::size(pieces)];
        const size_t n = stream.Read(got.data() + at * ch, asked, false);
        at += n;
        // Without looping, a read shorter than asked is the only sign of the end, so this is the
        // loop's way out.
        if (n < asked) break;
    }
    EXPECT_EQ(at, whole->frames());
    got.resize(at * ch);
    EXPECT_TRUE(got == whole->samples) << "streamed samples differ from the whole decode";
    EXPECT_EQ(stream.Read(got.data(), 16, false), 0u) << "the end stays the end";

    // Looping: one read over the end goes on with the first frames, with nothing between.
    const size_t total = whole->frames(), span = 3000;
    stream.Rewind();
    std::vector<int16_t> skip(16384 * ch);
    // Moves to 3000 frames before the end, at most 16384 frames at a time because that is what
    // skip holds. The clip must be longer than span, or the unsigned difference would wrap.
    for (size_t left = total - span; left > 0;)
        left -= stream.Read(skip.data(), std::min<size_t>(left, 16384), true);
    std::vector<int16_t> joint(2 * span * ch);
    // Asks for 6000 frames with 3000 left: the first half must be the clip's tail and the second
    // half its beginning.
    ASSERT_EQ(stream.Read(joint.data(), 2 * span, true), 2 * span);
    const auto& w = whole->samples;
    EXPECT_TRUE(
        std::equal(joint.begin(), joint.begin() + long(span * ch), w.end() - long(span * ch)));
    EXPECT_TRUE(std::equal(joint.begin() + long(span * ch), joint.end(), w.begin()))
        << "the loop starts again on its first frame";

    // A restart plays from the first frame again.
    stream.Rewind();
    ASSERT_EQ(stream.Read(joint.data(), span, false), span);
    EXPECT_TRUE(std::equal(joint.begin(), joint.begin() + long(span * ch), w.begin()));
}

TEST(AudioClipStream, OnlyLongOggClipsAreStreamed) {
    const std::string& assets = testing_support::AssetsDir();
    std::string error;
    // A short effect is decoded whole by the loader, but can be opened as a stream.
    const std::string effect = ReadBytes(assets + "/Sounds/Effects/Wea_Co_LevelUp.ogg");
    auto loaded = engine::AudioClip::Load(effect, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_FALSE(loaded->streamed());
    EXPECT_LT(loaded->length(), engine::AudioClip::kStreamAboveSeconds);
    // OpenStream does not apply the length limit that Load does. Both must report the same frame
    // count, although one has decoded the samples and the other has not.
    auto opened = engine::AudioClip::OpenStream(effect, error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->frames(), loaded->frames());
    EXPECT_TRUE(
        engine::AudioClip::Load(ReadBytes(assets + "/" + kMusic + ".ogg"), error)->streamed());
    // What is not an Ogg Vorbis stream is refused with a reason, and a WAV still loads whole.
    for (const std::string& bytes : {std::string(), std::string("OggS") + std::string(60, '\0'),
                                     Wav(1, 1, 8000, 16, Bytes({1, 0}))}) {
        // Cleared each round so that a reason left from the previous input cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(engine::AudioClip::OpenStream(bytes, error));
        EXPECT_NE(error.find("not an Ogg Vorbis stream"), std::string::npos) << error;
    }
    auto wav = engine::AudioClip::Load(Wav(1, 1, 8000, 16, Bytes({1, 0})), error);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, std::vector<int16_t>{1});
    // A clip that is not streamed gives a stream that reads nothing.
    engine::AudioStream none(wav);
    // Read is asked to loop here, and still has to return 0 instead of waiting for frames that
    // never come.
    EXPECT_FALSE(none.ok());
    int16_t out[4];
    EXPECT_EQ(none.Read(out, 4, true), 0u);
}
