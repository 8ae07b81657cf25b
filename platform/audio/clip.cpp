// Clip decoding (RIFF WAVE and Ogg Vorbis through stb_vorbis), streamed clips and the clip
// asset type.
// The library ships compiled: declarations only.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/assets/asset_db.h"
#include "platform/audio/audio.h"
#include "platform/audio/backend.h"
#include "platform/log/log.h"

namespace engine {
namespace {

// Turns audio file bytes into clips, either whole as 16-bit samples or kept encoded for
// AudioStream to decode while they play. The asset loader registered here first asks for a result
// that PrefetchClips has under way, and otherwise reads the file and passes it to AudioClip::Load,
// which chooses between streaming and decoding. The worker threads and the loader meet in one
// Prefetch object, whose mutex guards the map of futures. PrefetchClips has to run before the
// loads it is meant to speed up, since a load that finds no entry decodes for itself.
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, std::string& error) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    int format = 0, channels = 0, rate = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    // Chunks start after the 12-byte RIFF header, whose presence Decode has checked. Walking them
    // by size finds fmt and data in either order and passes over the rest.
    for (size_t at = 12; at + 8 <= n;) {
        uint32_t size = U32(p + at + 4);
        const unsigned char* body = p + at + 8;
        size_t avail = n - (at + 8);
        if (!std::memcmp(p + at, "fmt ", 4)) {
            if (size < 16 || avail < 16) break;
            format = U16(body);
            channels = U16(body + 2);
            rate = int(U32(body + 4));
            bits = U16(body + 14);
            // The extensible tag keeps the actual format code in the first two bytes of its
            // sub-format, 24 bytes into the body.
            if (format == 0xFFFE && size >= 26 && avail >= 26) format = U16(body + 24);
        } else if (!std::memcmp(p + at, "data", 4)) {
            data = body;
            dataSize = std::min<size_t>(size, avail);  // tolerate a truncated last chunk
        }
        // Chunks are padded to an even size: a body of 5 bytes moves on by 8 + 5 + 1 = 14. A size
        // past the end of the file just ends the loop.
        at += 8 + size_t(size) + (size & 1);
    }
    if (!format || !data) {
        error = "WAV file without fmt or data chunk";
        return nullptr;
    }
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == 3 && bits == 32;
    if ((!pcm && !flt) || channels < 1 || channels > 2 || rate < 1000 || rate > 192000) {
        error = "unsupported WAV format " + std::to_string(format) + " (" + std::to_string(bits) +
                " bits, " + std::to_string(channels) + " channels, " + std::to_string(rate) +
                " Hz)";
        return nullptr;
    }
    size_t step = size_t(bits / 8);
    size_t count = dataSize / step;
    // Drops an incomplete last frame: 7 stereo samples become 6.
    count -= count % size_t(channels);
    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->sampleRate = rate;
    clip->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* s = data + i * step;
        int16_t v = 0;
        if (flt) {
            float f;
            std::memcpy(&f, s, 4);
            // Values beyond full scale would not fit in 16 bits: 1.5 would scale to about 49150.
            f = f > 1.f ? 1.f : (f < -1.f ? -1.f : f);
            v = int16_t(f * 32767.f);
        } else if (bits == 8) {
            // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
            v = int16_t((int(s[0]) - 128) << 8);
        } else {
            // Little-endian signed: the top two bytes carry the 16-bit value.
            v = int16_t(U16(s + step - 2));
        }
        clip->samples[i] = v;
    }
    return clip;
}

bool IsOgg(std::string_view bytes) {
    return bytes.size() >= 4 && !std::memcmp(bytes.data(), "OggS", 4);
}

// The library allocates the sample buffer with malloc and hands it over, so it is copied into the
// clip and freed here, on success and failure alike.
std::shared_ptr<AudioClip> DecodeOgg(std::string_view bytes, std::string& error) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          int(bytes.size()), &channels, &rate, &out);
    if (frames < 0 || !out || channels < 1) {
        std::free(out);
        error = "Ogg Vorbis stream could not be decoded";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    if (channels > 2) {
        // Keep the first two channels: the mixer takes mono or stereo.
        clip->samples.resize(size_t(frames) * 2);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
                clip->samples[size_t(f) * 2 + size_t(c)] =
                    out[size_t(f) * size_t(channels) + size_t(c)];
        channels = 2;
    } else {
        clip->samples.assign(out, out + size_t(frames) * size_t(channels));
    }
    std::free(out);
    clip->channels = channels;
    clip->sampleRate = rate;
    return clip;
}

// Clips being decoded ahead by PrefetchClips, by file below the assets root.
struct Prefetch {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_future<std::shared_ptr<AudioClip>>> clips;
    std::vector<std::thread> workers;
    void Join() {
        for (std::thread& t : workers)
            if (t.joinable()) t.join();
        workers.clear();
    }
    // Destroying a std::thread that is still joinable ends the program, so the workers are joined
    // before the members go.
    ~Prefetch() { Join(); }
};
Prefetch& Prefetched() {
    static Prefetch p;
    return p;
}

// Takes the entry out under the lock but waits outside it, so a long decode does not hold up
// PrefetchesWaiting or another load. An entry serves one load; null means there was none, or that
// the worker failed.
std::shared_ptr<AudioClip> TakePrefetched(const std::string& file) {
    Prefetch& p = Prefetched();
    std::shared_future<std::shared_ptr<AudioClip>> f;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.clips.find(file);
        if (it == p.clips.end()) return nullptr;
        f = it->second;
        p.clips.erase(it);
    }
    return f.get();
}

[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<AudioClip>({".ogg", ".wav"},
                                           [](const std::string& file, const std::string& path) {
                                               if (auto clip = TakePrefetched(file)) return clip;
                                               auto bytes = AssetDb::Get().ReadFile(file);
                                               if (!bytes) return std::shared_ptr<AudioClip>();
                                               std::string error;
                                               auto clip = AudioClip::Load(*bytes, error);
                                               if (!clip) log::Error("{}: {}", file, error);
                                               (void)path;
                                               return clip;
                                           });
    return true;
}();

}  // namespace

void audio::PrefetchClips(std::string_view folder) {
    namespace fs = std::filesystem;
    Prefetch& p = Prefetched();
    // Waits for an earlier call's workers, so two sets never run at once and the list holds just
    // this call's threads.
    p.Join();
    const fs::path root(AssetDb::Get().root());
    std::error_code ec;
    struct Job {
        std::string file;
        uintmax_t size;
        std::promise<std::shared_ptr<AudioClip>> promise;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() != ".ogg") continue;
        std::error_code sizeError;
        const uintmax_t size = it->file_size(sizeError);
        jobs->push_back(
            // Lexically: the loader asks by the name below the root, and fs::relative would
            // resolve every component of every path on the main thread as the game starts.
            {it->path().lexically_relative(root).generic_string(), sizeError ? 0 : size, {}});
    }
    if (jobs->empty()) return;
    // The longest first (the music is most of the decoding), spread over a few workers.
    std::sort(jobs->begin(), jobs->end(),
              [](const Job& a, const Job& b) { return a.size > b.size; });
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // The futures are published before any worker starts, so a load that comes early finds its
        // entry and waits instead of decoding the file a second time.
        for (Job& j : *jobs)
            p.clips[j.file] = j.promise.get_future().share();
    }
    // The workers own this index and the job list through shared_ptr, as they can outlive this
    // call. fetch_add hands each job to exactly one worker.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 2. One core
    // is left to the calling thread: 8 cores and 20 files give min(7, 4, 20) = 4 workers, while 2
    // cores give 1.
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
    const size_t count = std::min<size_t>({cores - 1, 4, jobs->size()});
    for (size_t w = 0; w < count; ++w)
        p.workers.emplace_back([root, jobs, next] {
            for (size_t i = next->fetch_add(1); i < jobs->size(); i = next->fetch_add(1)) {
                Job& j = (*jobs)[i];
                std::ifstream f(root / j.file, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
                std::string error;
                // A failure is null: the loader then reads and decodes the file itself, and
                // reports.
                j.promise.set_value(bytes.empty() ? nullptr : AudioClip::Load(bytes, error));
            }
        });
}

size_t audio::PrefetchesWaiting() {
    Prefetch& p = Prefetched();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.clips.size();
}

// The OpenAL backend keeps its buffers by clip address, so the entry must go with the clip, or a
// later clip at the same address would play the old sound.
AudioClip::~AudioClip() {
    if (auto* b = audio::detail::CurrentIfAny()) b->ReleaseClip(this);
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string_view bytes, std::string& error) {
    if (bytes.size() >= 12 && !std::memcmp(bytes.data(), "RIFF", 4) &&
        !std::memcmp(bytes.data() + 8, "WAVE", 4))
        return DecodeWav(bytes, error);
    if (IsOgg(bytes)) return DecodeOgg(bytes, error);
    error = "neither a WAV nor an Ogg Vorbis file";
    return nullptr;
}

// Opens a decoder just to read the format and length, then closes it. Each AudioStream opens its
// own over the copied bytes, so several voices can play one clip at different positions.
std::shared_ptr<AudioClip> AudioClip::OpenStream(std::string_view bytes, std::string& error) {
    int status = 0;
    stb_vorbis* v =
        IsOgg(bytes) ? stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              int(bytes.size()), &status, nullptr)
                     : nullptr;
    if (!v) {
        error = "not an Ogg Vorbis stream";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const unsigned frames = stb_vorbis_stream_length_in_samples(v);
    stb_vorbis_close(v);
    // The library gives length 0 when it cannot tell, and the OpenAL backend refuses to start a
    // clip of 0 frames.
    if (info.channels < 1 || info.channels > 2 || frames == 0) {
        error = "Ogg Vorbis stream of " + std::to_string(info.channels) +
                " channels and no known length cannot be streamed";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->encoded.assign(bytes);
    clip->channels = info.channels;
    clip->sampleRate = int(info.sample_rate);
    clip->streamFrames_ = frames;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view bytes, std::string& error) {
    if (IsOgg(bytes)) {
        // A file that cannot be streamed, such as one with more than two channels, goes on to
        // Decode, which reports its own error, so this one is dropped. A clip of exactly 10 s is
        // decoded whole.
        std::string ignored;
        if (auto clip = OpenStream(bytes, ignored); clip && clip->length() > kStreamAboveSeconds)
            return clip;
    }
    return Decode(bytes, error);
}

AudioStream::AudioStream(std::shared_ptr<const AudioClip> clip) : clip_(std::move(clip)) {
    if (!clip_ || !clip_->streamed()) return;
    int status = 0;
    // The decoder reads the encoded bytes in place, so clip_ has to be held for as long as
    // decoder_ is open.
    decoder_ = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(clip_->encoded.data()),
                                      int(clip_->encoded.size()), &status, nullptr);
}

AudioStream::~AudioStream() {
    if (decoder_) stb_vorbis_close(decoder_);
}

size_t AudioStream::Read(int16_t* out, size_t frames, bool loop) {
    if (!decoder_) return 0;
    const int channels = clip_->channels;
    size_t done = 0;
    bool rewound = false;  // a stream that yields nothing after a rewind would spin
    while (done < frames) {
        // The length passed counts samples over all channels, while the result counts frames: with
        // 1000 of 16384 stereo frames done, the next write starts at sample 2000 with room for
        // 30768.
        const int n = stb_vorbis_get_samples_short_interleaved(
            decoder_, channels, out + done * size_t(channels),
            int((frames - done) * size_t(channels)));
        if (n > 0) {
            done += size_t(n);
            rewound = false;
            continue;
        }
        if (!loop || rewound) break;
        Rewind();
        rewound = true;
    }
    return done;
}

void AudioStream::Rewind() {
    if (decoder_) stb_vorbis_seek_start(decoder_);
}

}  // namespace engine
