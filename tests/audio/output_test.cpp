/*
 * Plays clips through engine::AudioSource and checks which voices live, pause, end or loop. The
 * same calls run against two outputs with different clocks: the headless one moves on with scene
 * frames, so its tests need no waiting, while OpenAL plays in real time and its tests sleep. The
 * backend is global state, so a test that opens it destroys its scene first, then shuts the
 * backend down and restores logging. The last test goes further and compares what the device mixed
 * with the decoded samples.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace {

std::shared_ptr<engine::AudioClip> Tone(double seconds, const char* path = "Test/Tone") {
    auto c = std::make_shared<engine::AudioClip>();
    c->path = path;
    c->sampleRate = 8000;
    c->samples.resize(size_t(seconds * 8000));
    for (size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = int16_t((i % 40) * 400 - 8000);
    return c;
}

// Gives each test a headless backend, an empty play log and one source. The scene owns src, so the
// pointer is good only as long as the scene and its Speaker object are.
class AudioOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::audio::Init({.headless = true});
        // Throws away whatever was logged before, so that a test counts only its own plays.
        engine::audio::TakePlayLog();
        scene = std::make_unique<engine::Scene>();
        src = scene->CreateObject("Speaker")->AddComponent<engine::AudioSource>();
    }
    void TearDown() override {
        // The scene goes before the backend, so its sources are destroyed while there is still an
        // output to give their voices back to.
        scene.reset();
        engine::audio::Shutdown();
        engine::log::SetQuiet(false);
    }
    // Turns seconds into frames at 60 a second, rounded to the nearest: 0.25 becomes 15 frames.
    // Nothing sleeps here.
    void Seconds(double s) { testing_support::Frames(*scene, int(s * 60 + 0.5)); }

    std::unique_ptr<engine::Scene> scene;
    engine::AudioSource* src = nullptr;
};

// OpenAL on whatever device opens, the null one included; false (and shut down) when none.
bool OpenNullOpenAl() {
    // On true the backend stays open and the log stays quiet, so the caller has to call Shutdown
    // and SetQuiet(false) itself. On false both are already undone and the test can simply skip.
    engine::log::SetQuiet(true);
    engine::audio::Init({.acceptNullOutput = true});
    if (!engine::audio::IsSilent()) return true;
    engine::audio::Shutdown();
    engine::log::SetQuiet(false);
    return false;
}

// A shipped clip longer than the buffers a stream queues when it starts (1.5 s).
const char kStreamed[] = "Sounds/Effects/Me_MW_VehicleObtain.ogg";

std::string FileBytes(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(AudioOutputTest, OneShotsOverlapAndEndOnTheirOwn) {
    auto clip = Tone(0.5);
    src->PlayOneShot(clip);
    Seconds(0.25);
    src->PlayOneShot(clip, 0.5f);
    EXPECT_EQ(src->oneShotCount(), 2);
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 2);
    // Now at 0.65 s: the first shot ended at 0.5, the second began at 0.25 and runs until 0.75.
    Seconds(0.4);
    EXPECT_EQ(src->oneShotCount(), 1) << "the first ended, the second still sounds";
    Seconds(0.3);
    EXPECT_EQ(src->oneShotCount(), 0);
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
    auto log = engine::audio::TakePlayLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].oneShot && log[1].oneShot);
    EXPECT_FLOAT_EQ(log[1].volume, 0.5f);
    // Unbounded repeats keep the newest few.
    for (int i = 0; i < 3 * engine::AudioSource::kMaxOneShots; ++i)
        src->PlayOneShot(clip);
    EXPECT_EQ(src->oneShotCount(), engine::AudioSource::kMaxOneShots);
    EXPECT_EQ(engine::audio::LiveVoiceCount(), engine::AudioSource::kMaxOneShots);
    // The one ended to make room is the oldest.
    src->Stop();
    // One long shot and then kMaxOneShots short ones is one too many. If a short one were ended
    // instead of the oldest, the 2 second tone would still be counted after 0.3 s.
    src->PlayOneShot(Tone(2.0));
    for (int i = 0; i < engine::AudioSource::kMaxOneShots; ++i)
        src->PlayOneShot(Tone(0.1));
    Seconds(0.3);
    EXPECT_EQ(src->oneShotCount(), 0) << "the long first one made room";
}

TEST_F(AudioOutputTest, LoopsPauseResumeAndStop) {
    src->clip = Tone(0.2);
    src->loop = true;
    src->Play();
    // One second is five rounds of the 0.2 s clip, so without looping it would have ended long
    // ago.
    Seconds(1.0);
    EXPECT_TRUE(src->isPlaying());
    src->Pause();
    Seconds(1.0);
    EXPECT_TRUE(src->isPaused());
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FALSE(src->isPaused());

    // Without looping the clip ends, and a pause holds its place.
    src->loop = false;
    src->Play();
    Seconds(0.1);
    src->Pause();
    Seconds(1.0);
    // Only 0.1 s of the 0.2 s clip has played, however long the pause. The next 0.2 s then carries
    // it past its end.
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());
    Seconds(0.2);
    EXPECT_FALSE(src->isPlaying());
}

// In the background every voice holds its place: a short clip does not end away from the
// screen, and it plays out once back.
void ShortClipHoldsWhileSuspended(engine::Scene& scene, double realSeconds) {
    // Serves both outputs: the sleep lets a real device run and the 30 frames, half a second, move
    // the headless one on. Either is far longer than the 0.05 s clip, so a voice that was not held
    // would be gone at the first check.
    auto* out = scene.CreateObject("Held")->AddComponent<engine::AudioSource>();
    out->PlayOneShot(Tone(0.05));
    engine::audio::SetSuspended(true);
    engine::audio::SetSuspended(true);  // a repeat changes nothing
    std::this_thread::sleep_for(std::chrono::duration<double>(realSeconds));
    testing_support::Frames(scene, 30);
    EXPECT_EQ(out->oneShotCount(), 1) << engine::audio::BackendName();
    // One call resumes after two suspends, so suspension is a flag and not a count.
    engine::audio::SetSuspended(false);
    std::this_thread::sleep_for(std::chrono::duration<double>(realSeconds));
    testing_support::Frames(scene, 30);
    EXPECT_EQ(out->oneShotCount(), 0) << engine::audio::BackendName();
}

TEST_F(AudioOutputTest, SuspendedOutputHoldsEveryVoice) {
    ShortClipHoldsWhileSuspended(*scene, 0);
}

TEST(AudioBackend, OpenAlHoldsEveryVoiceWhileSuspended) {
    if (!OpenNullOpenAl()) GTEST_SKIP() << "OpenAL opened no device at all here";
    {
        // The scene lives in its own block so that it is gone before Shutdown runs.
        engine::Scene scene;
        ShortClipHoldsWhileSuspended(scene, 0.3);
    }
    engine::audio::Shutdown();
    EXPECT_FALSE(engine::audio::IsSuspended());
    engine::log::SetQuiet(false);
}

TEST_F(AudioOutputTest, DisablingOrDestroyingAnOutputSilencesIt) {
    src->clip = Tone(5);
    src->Play();
    src->PlayOneShot(Tone(5));
    // The voices must be gone at once, with no frame in between, and both the clip and the
    // one-shot count.
    src->object().SetActive(false);
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
    src->object().SetActive(true);
    src->Play();
    // Destruction is checked only after a frame has run. From then on src points to a destroyed
    // component and must not be used.
    engine::Destroy(&src->object());
    testing_support::Frames(*scene, 1);
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
}

TEST(AudioRolloff, DistanceGainFollowsTheMode) {
    engine::AudioSource a;
    a.minDistance = 1;
    a.maxDistance = 10;
    a.customRolloff = {{0, 1}, {0.5f, 0.2f}, {1, 0}};
    struct Case {
        engine::RolloffMode mode;
        float distance, gain;
    };
    using M = engine::RolloffMode;
    // Logarithmic gain is minDistance / distance, held at 1 inside minDistance and constant beyond
    // maxDistance: 1 / 4 = 0.25, and 40 counts as 10, giving 0.1. Linear falls from 1 to 0 between
    // the two: (10 - 5.5) / 9 = 0.5. Custom looks up distance / maxDistance on the curve and joins
    // its points with straight lines: 2.5 / 10 = 0.25 lies halfway between the points 1 and 0.2,
    // giving 0.6.
    const Case cases[] = {
        {M::Logarithmic, 0.5f, 1}, {M::Logarithmic, 4, 0.25f}, {M::Logarithmic, 40, 0.1f},
        {M::Linear, 1, 1},         {M::Linear, 5.5f, 0.5f},    {M::Linear, 12, 0},
        {M::Custom, 0, 1},         {M::Custom, 2.5f, 0.6f},    {M::Custom, 5, 0.2f},
        {M::Custom, 7.5f, 0.1f},   {M::Custom, 30, 0},
    };
    for (const Case& c : cases) {
        a.rolloffMode = c.mode;
        EXPECT_NEAR(a.DistanceGain(c.distance), c.gain, 1e-5)
            << int(c.mode) << " at " << c.distance;
    }
}

TEST(AudioBackend, NoDeviceMeansSilenceWithOneWarning) {
    // The test environment runs OpenAL with its null driver: nothing would be heard.
    engine::log::SetQuiet(true);
    // Capture has to be on before Init, since the warning is logged during that call.
    engine::log::SetCapture(true);
    engine::audio::Init({});
    auto lines = engine::log::TakeCaptured();
    int warnings = 0;
    for (auto& l : lines)
        warnings += l.find("sounds are silent") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(engine::audio::IsSilent());
    engine::audio::Init({.headless = true});
    // The first take emptied the capture, so these lines come from the headless Init alone.
    lines = engine::log::TakeCaptured();
    for (auto& l : lines)
        EXPECT_EQ(l.find("silent;"), std::string::npos) << "headless runs choose silence quietly";
    engine::audio::Shutdown();
    engine::log::SetCapture(false);
    engine::log::SetQuiet(false);
}

TEST(AudioBackend, OpenAlVoicesPlayEndAndLoop) {
    if (!OpenNullOpenAl()) GTEST_SKIP() << "OpenAL opened no device at all here";
    EXPECT_NE(engine::audio::BackendName().find("OpenAL Soft"), std::string::npos);
    {
        engine::Scene scene;
        auto* src = scene.CreateObject("Speaker")->AddComponent<engine::AudioSource>();
        src->spatialBlend = 1;
        src->rolloffMode = engine::RolloffMode::Custom;
        src->transform().SetPosition({2, 0, 3});
        src->clip = Tone(0.05);
        src->loop = true;
        src->Play();
        src->PlayOneShot(Tone(0.05, "Test/Short"));
        EXPECT_TRUE(src->isPlaying());
        EXPECT_EQ(src->oneShotCount(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The device has finished by now, but the source is asked for its count only after a frame
        // has given it the chance to notice.
        scene.Frame(1.0 / 60);
        EXPECT_EQ(src->oneShotCount(), 0) << "the device finished the one-shot";
        EXPECT_TRUE(src->isPlaying()) << "the loop goes on";
        src->Pause();
        EXPECT_TRUE(src->isPaused());
        src->Stop();
        EXPECT_FALSE(src->isPlaying());
        // More one-shots than device voices: the extra ones are dropped, nothing breaks.
        auto clip = Tone(1.0);
        // The tone lasts a second so that no shot ends while the crowd is being started; otherwise
        // the count could fall below the limit of 64.
        for (int s = 0; s < 10; ++s) {
            auto* o = scene.CreateObject("Crowd")->AddComponent<engine::AudioSource>();
            for (int i = 0; i < engine::AudioSource::kMaxOneShots; ++i)
                o->PlayOneShot(clip);
        }
        EXPECT_EQ(engine::audio::LiveVoiceCount(), 64);
    }
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
    engine::audio::Shutdown();
    engine::log::SetQuiet(false);
}

TEST(AudioBackend, OpenAlStreamsAClipToItsEndLoopsItAndRestartsIt) {
    if (!OpenNullOpenAl()) GTEST_SKIP() << "OpenAL opened no device at all here";
    const std::string bytes = FileBytes(testing_support::AssetsDir() + "/" + kStreamed);
    std::string error;
    auto clip = engine::AudioClip::OpenStream(bytes, error);
    ASSERT_TRUE(clip) << error;
    const double length = clip->length();
    // Were the clip no longer than the 1.5 s queued at the start, it would play out without a
    // single refill and the test would prove nothing about streaming.
    ASSERT_GT(length, 1.6) << "longer than what a stream queues when it starts";
    auto wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    {
        engine::Scene scene;
        auto* src = scene.CreateObject("Music")->AddComponent<engine::AudioSource>();
        src->clip = clip;
        src->Play();
        EXPECT_TRUE(src->isPlaying());
        // No frame runs meanwhile (as in a minimised window): the stream feeds itself.
        wait(length - 0.3);
        EXPECT_TRUE(src->isPlaying());
        wait(0.8);
        scene.Frame(1.0 / 60);
        EXPECT_FALSE(src->isPlaying()) << "the clip ended";
        EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);

        src->loop = true;
        src->Play();
        wait(length + 0.5);
        scene.Frame(1.0 / 60);
        EXPECT_TRUE(src->isPlaying()) << "the loop goes on past the clip's end";
        src->Pause();
        wait(1.6);  // longer than what is queued: a paused stream is not taken for finished
        scene.Frame(1.0 / 60);
        EXPECT_TRUE(src->isPaused());
        src->UnPause();
        EXPECT_TRUE(src->isPlaying());
        src->Stop();
        EXPECT_FALSE(src->isPlaying());
        EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
        src->Play();
        src->Play();  // a restart while playing frees the first voice
        EXPECT_TRUE(src->isPlaying());
        EXPECT_EQ(engine::audio::LiveVoiceCount(), 1);
    }
    EXPECT_EQ(engine::audio::LiveVoiceCount(), 0);
    engine::audio::Shutdown();
    engine::log::SetQuiet(false);
}

// OpenAL Soft's wave file writer stands for the sound card, so what the device mixed can be
// read back. It reads its configuration once per process, so the test plays in a child run of
// this binary and compares the file the child leaves.
TEST(AudioBackend, AStreamedLoopReachesTheDeviceSampleForSampleWithoutAGap) {
    // Runs twice: the parent starts the same binary with PJ_WAVE_CHILD_OUT set, and the child
    // takes the branch below, records and returns before it could start a child of its own.
    const std::string bytes = FileBytes(testing_support::AssetsDir() + "/" + kStreamed);
    std::string error;
    auto clip = engine::AudioClip::OpenStream(bytes, error);
    auto whole = engine::AudioClip::Decode(bytes, error);
    ASSERT_TRUE(clip && whole) << error;
    // These must match the frequency and channels written to the configuration below. Otherwise
    // the device would resample or remix, and its output could not be compared one sample to one.
    ASSERT_EQ(clip->sampleRate, 44100);
    ASSERT_EQ(clip->channels, 1);
    if (const char* wavOut = std::getenv("PJ_WAVE_CHILD_OUT")) {
        engine::log::SetQuiet(true);
        engine::audio::Init({.acceptNullOutput = true});
        ASSERT_NE(engine::audio::BackendName().find("Wave"), std::string::npos)
            << engine::audio::BackendName() << " instead of the wave writer for " << wavOut;
        {
            engine::Scene scene;
            auto* src = scene.CreateObject("Music")->AddComponent<engine::AudioSource>();
            src->clip = clip;
            src->loop = true;
            src->volume = 0.5f;
            src->Play();
            // Half a round more than the two that are compared, to cover a slow start.
            std::this_thread::sleep_for(std::chrono::duration<double>(2.5 * clip->length()));
        }
        engine::audio::Shutdown();  // closes the file
        return;
    }
    const std::string dir = testing_support::TempDir("wave");
    const std::string wav = dir + "/out.wav", conf = dir + "/alsoft.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child reads it.
    std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = mono\n"
                           "sample-type = float32\n[wave]\nfile = "
                        << wav << "\n";
    // The path names this process by its number because /proc/self would mean the shell that runs
    // the command. The filter selects this one test.
    const std::string child = "ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave PJ_WAVE_CHILD_OUT='" +
                              wav + "' /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter='AudioBackend.AStreamedLoop*' >/dev/null 2>&1";
    ASSERT_EQ(std::system(child.c_str()), 0) << child;

    const std::string file = FileBytes(wav);
    // The samples start 8 bytes on, after the chunk's name and its size. The length is taken from
    // the file's size, not from that field.
    const size_t data = file.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<float> out((file.size() - data - 8) / sizeof(float));
    std::memcpy(out.data(), file.data() + data + 8, out.size() * sizeof(float));
    size_t start = 0;
    // Skips the silence recorded before the voice began. This relies on the clip's first sample
    // not being zero; leading zeros would shift the whole comparison, so keep that in mind when
    // changing kStreamed.
    while (start < out.size() && out[start] == 0.0f)
        ++start;
    const size_t frames = whole->frames(), compared = 2 * frames;
    ASSERT_GE(out.size(), start + compared) << "the device played two rounds of the loop";
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < compared; ++i) {
        // The source plays at volume 0.5, so a sample of 16384 should arrive as 0.25. The
        // remainder wraps the index to the first frame for the second round, where a gap at the
        // loop would shift everything after it.
        const double want = 0.5 * whole->samples[i % frames] / 32768.0;
        if (double e = std::abs(out[start + i] - want); e > worst) worst = e, worstAt = i;
    }
    // The limit is about three steps of a 16-bit sample, each being 1 / 32768 or roughly 0.00003.
    EXPECT_LT(worst, 1e-4) << "at frame " << worstAt << " of a loop of " << frames;
}
