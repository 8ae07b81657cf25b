// Faults of the world around the game: a games service that refuses, hangs, fails or talks
// nonsense; no sound device; a data folder that cannot be written or is full; a clock that
// jumps backwards. The game plays on through each one.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "bad_service.h"
#include "game_process.h"
#include "platform/routines/routine.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "platform/tween/tween.h"
#include "store_check.h"
#include "test_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::SizeIs;

int WaitingDocuments(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir + "/outbox", ec))
        n += e.path().extension() == ".json";
    return n;
}

// ---- the games service -------------------------------------------------------------------

struct ServiceFault {
    const char* name;
    Misbehaviour how;
    bool kept;  ///< the session document stays in the outbox for the next start
    friend void PrintTo(const ServiceFault& f, std::ostream* os) { *os << f.name; }
};

class BadGamesService : public testing::TestWithParam<ServiceFault> {};

TEST_P(BadGamesService, TheLevelIsPlayedTheExitIsPromptAndNoSessionIsLost) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const ServiceFault& f = GetParam();
    BadService service(f.how);
    const std::string dir = testing_support::TempDir(std::string("service-") + f.name);
    GameRun run;
    run.args = HeadlessArgs(
        dir, {"--autoplay", "--levels", "1", "--seed", "3", "--games-api", service.Url()});
    // The exit waits a few seconds at most for what is still on its way.
    run.timeoutSeconds = 120;
    GameResult r = RunGame(run);
    ASSERT_FALSE(r.timedOut) << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(LinesStartingWith(r.out, "level=1 "), SizeIs(1)) << r.out;
    if (f.how != Misbehaviour::Refuses) {
        EXPECT_GT(service.connections(), 0);
    }
    EXPECT_EQ(WaitingDocuments(dir), f.kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadGamesService,
    testing::Values(ServiceFault{"Refuses", Misbehaviour::Refuses, true},
                    ServiceFault{"NeverAnswers", Misbehaviour::NeverAnswers, true},
                    ServiceFault{"Answers500", Misbehaviour::Answers500, true},
                    // Accepted with a 200: the answer's body is not the document's business.
                    ServiceFault{"GarbageJson", Misbehaviour::GarbageJson, false},
                    ServiceFault{"NotHttp", Misbehaviour::NotHttp, true},
                    ServiceFault{"CutAnswer", Misbehaviour::CutAnswer, true}),
    [](const testing::TestParamInfo<ServiceFault>& i) { return std::string(i.param.name); });

// ---- the sound device --------------------------------------------------------------------

TEST(NoSoundDevice, TheWindowedGameRunsSilentlyAndSaysSoOnce) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // The driver that has no device, and a driver that does not exist.
    for (const char* driver : {"null", "nonexistent"}) {
        SCOPED_TRACE(driver);
        GameRun run;
        run.args = {"--assets", Assets(), "--data-dir", testing_support::TempDir("nosound"),
                    "--frames", "30"};
        run.env = {{"ALSOFT_DRIVERS", driver}, {"SDL_VIDEODRIVER", "offscreen"}};
        GameResult r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Occurrences(r.err, "sounds are silent"), 1) << r.err;
    }
}

// ---- the data folder ---------------------------------------------------------------------

// Makes a folder and its store unwritable, even for root where the file system allows it;
// undone on destruction so the folder can be cleaned up.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::string& dir) : dir_(dir) {
        if (geteuid() == 0) {
            immutable_ = Run("chattr +i " + dir_ + "/prefs.db " + dir_);
        } else {
            chmod((dir_ + "/prefs.db").c_str(), 0444);
            chmod(dir_.c_str(), 0555);
        }
    }
    ~ReadOnlyFolder() {
        if (immutable_) Run("chattr -i " + dir_ + "/prefs.db " + dir_);
        chmod(dir_.c_str(), 0755);
        chmod((dir_ + "/prefs.db").c_str(), 0644);
    }
    /// Whether writing there now fails.
    bool works() const {
        const std::string probe = dir_ + "/probe";
        FILE* f = std::fopen(probe.c_str(), "w");
        if (f) {
            std::fclose(f);
            std::remove(probe.c_str());
        }
        return !f;
    }

  private:
    static bool Run(const std::string& cmd) {
        return std::system((cmd + " 2>/dev/null").c_str()) == 0;
    }
    std::string dir_;
    bool immutable_ = false;
};

std::string PlayedFolder(const std::string& tag) {
    const std::string dir = testing_support::TempDir(tag);
    GameRun run;
    run.args = HeadlessArgs(dir, {"--autoplay", "--levels", "1", "--seed", "5"});
    GameResult r = RunGame(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return dir;
}

TEST(UnwritableData, AReadOnlyFolderStillShowsTheProgressPlaysAndSaysOnceItCannotSave) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string dir = PlayedFolder("readonly");
    const StoreState before = ReadStore(dir);
    GameResult r;
    {
        ReadOnlyFolder lock(dir);
        if (!lock.works()) GTEST_SKIP() << "cannot make a folder read-only here";
        GameRun run;
        run.args = HeadlessArgs(dir, {"--autoplay", "--levels", "2", "--seed", "6"});
        r = RunGame(run);
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto levels = LinesStartingWith(r.out, "level=");
    ASSERT_THAT(levels, SizeIs(2));
    // The stored progress is where play resumes.
    EXPECT_THAT(levels[0], testing::StartsWith("level=" + std::to_string(before.level) + " "));
    EXPECT_EQ(Occurrences(r.err, "[error] progress cannot be saved"), 1) << r.err;
    EXPECT_EQ(Occurrences(r.err, "told the player: Your progress cannot be saved"), 1);
    EXPECT_EQ(ReadStore(dir).played, before.played);
}

TEST(UnwritableData, AFullDiskLetsTheGamePlayAndSaysOnceItCannotSave) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // A folder already in use, and a first start on a disk with no room at all.
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh" : "played");
        const std::string dir = fresh ? testing_support::TempDir("full") : PlayedFolder("full");
        GameRun run;
        run.args = HeadlessArgs(dir, {"--autoplay", "--levels", "2", "--seed", "6"});
        // No file may grow: every write of the store, its log and the journals fails.
        run.fileSizeLimitBytes = 0;
        GameResult r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);
        EXPECT_THAT(LinesStartingWith(r.out, "level="), SizeIs(2));
        EXPECT_EQ(Occurrences(r.err, "[error] progress cannot be saved"), 1)
            << r.err.substr(0, 4000);
        EXPECT_EQ(Occurrences(r.err, "told the player: Your progress cannot be saved"), 1);
        // Room again: the next start is sound.
        StoreState after = ReadStore(dir);
        EXPECT_TRUE(after.healthy);
        EXPECT_THAT(after.errors, testing::IsEmpty());
    }
}

// ---- the clock ---------------------------------------------------------------------------

class Waiter : public engine::Component {
  public:
    engine::Routine Scaled() {
        co_await engine::Wait(0.5);
        scaledAt = engine::Time::realtimeSinceStartup();
    }
    engine::Routine Real() {
        co_await engine::WaitRealtime(0.5);
        realAt = engine::Time::realtimeSinceStartup();
    }
    double scaledAt = -1, realAt = -1;
};

TEST(ClockBackwards, TimersRoutinesAndTweensNeitherStallNorRunBackwards) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double jump : {-0.5, -3600.0, -1e12, nan, inf, -inf}) {
        SCOPED_TRACE(jump);
        engine::Scene scene;
        auto* w = scene.CreateObject("w")->AddComponent<Waiter>();
        float value = 0;
        bool done = false;
        engine::Tween::To(
            nullptr, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f)
            .OnComplete([&] { done = true; });
        testing_support::Frames(scene, 6);  // 0.1 s
        w->StartRoutine(w->Scaled());
        w->StartRoutine(w->Real());
        double lastTime = engine::Time::time(), lastReal = engine::Time::realtimeSinceStartup();
        float lastValue = value;
        for (int f = 0; f < 60; ++f) {
            scene.Frame(f == 3 ? jump : 1.0 / 60);
            const float dt = engine::Time::deltaTime();
            ASSERT_TRUE(std::isfinite(dt) && dt >= 0) << dt;
            ASSERT_GE(engine::Time::time(), lastTime);
            ASSERT_GE(engine::Time::realtimeSinceStartup(), lastReal);
            ASSERT_GE(value, lastValue);
            lastTime = engine::Time::time();
            lastReal = engine::Time::realtimeSinceStartup();
            lastValue = value;
        }
        // The bad frame counts as no time: everything ends one frame later than it would.
        const double start = 0.1;
        EXPECT_NEAR(w->scaledAt, start + 0.5 + 1.0 / 60, 1.5 / 60);
        EXPECT_NEAR(w->realAt, start + 0.5 + 1.0 / 60, 1.5 / 60);
        EXPECT_TRUE(done);
        EXPECT_FLOAT_EQ(value, 1.0f);
    }
}

}  // namespace
}  // namespace reliability
