/*
 * Checks how progress is stored: defaults, key names, level and boss counting, recovery of damaged
 * values, and survival across processes. DataManager adds a version digit to its keys, so tests
 * write through it with the bare name, or straight to Prefs with the digit, to plant values it
 * wouldn't write itself. Both ways reach the same store. The process test commits in a forked
 * child and then reads the data folder back through the game binary.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <limits>

#include "game_fixture.h"

using popjoust::DataManager;

class ProgressStore : public GameFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first because it provides the scene used on the next line.
        GameFixture::SetUp();
        auto* o = scene->CreateObject("Managers");
        dm = o->AddComponent<DataManager>();
    }
    DataManager* dm = nullptr;
};

TEST_F(ProgressStore, FreshInstallDefaults) {
    EXPECT_EQ(dm->GetLevel(), 1);
    EXPECT_FALSE(dm->GetBool("BossReady", false));
    EXPECT_EQ(dm->GetInt("LevelBoss", 0), 0);
    EXPECT_FLOAT_EQ(dm->GetVehicleUnlock(), 0.0f);
    EXPECT_FLOAT_EQ(dm->GetTalentUnlock(), 0.0f);
    EXPECT_EQ(dm->GetVehicleIndex(), 0);
    EXPECT_EQ(dm->GetTalentIndex(), 0);
    EXPECT_EQ(dm->GetPseudo(), "Player");
    EXPECT_EQ(dm->GetNumCharacter(), -1);
}

TEST_F(ProgressStore, KeysCarryTheVersionDigit) {
    // With nothing stored the level counts as 1, so this call stores 2 under the versioned key.
    dm->NextLevel();
    EXPECT_EQ(dm->GetKey("LEVEL"), "LEVEL1");
    EXPECT_EQ(engine::Prefs::Get().GetInt("LEVEL1", 0), 2);
    EXPECT_FALSE(engine::Prefs::Get().HasKey("LEVEL"));
}

TEST_F(ProgressStore, NextLevelAfterABossWinKeepsTheLevel) {
    // The flag sends the first call to the boss count and is cleared by it, so the second call
    // raises the level as usual.
    dm->SetBool("BossReady", true);
    EXPECT_EQ(dm->NextLevel(), 1);
    EXPECT_EQ(dm->GetInt("LevelBoss", 0), 1);
    EXPECT_FALSE(dm->GetBool("BossReady", true));
    EXPECT_EQ(dm->NextLevel(), 2);
    EXPECT_EQ(dm->GetInt("LevelBoss", 0), 1);
}

TEST_F(ProgressStore, PrevLevelStopsAtTheFirstLevel) {
    // The level never goes below 1.
    EXPECT_EQ(dm->PrevLevel(), 1);
    dm->SetInt("LEVEL", 3);
    EXPECT_EQ(dm->PrevLevel(), 2);
}

TEST_F(ProgressStore, DamagedLevelNumberAtTheTopDoesNotOverflow) {
    dm->SetInt("LEVEL", std::numeric_limits<int>::max());
    // Adding 1 to the largest int would be undefined, so the value must stay where it is.
    EXPECT_EQ(dm->NextLevel(), std::numeric_limits<int>::max());
}

TEST_F(ProgressStore, BooleansAreTrueOnlyForOne) {
    const std::pair<int, bool> cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (auto [stored, expected] : cases) {
        dm->SetInt("BossReady", stored);
        // The default is true, so each false must come from the stored number.
        EXPECT_EQ(dm->GetBool("BossReady", true), expected) << stored;
    }
    dm->SetString("BossReady", "1");  // another type reads as the default
    EXPECT_TRUE(dm->GetBool("BossReady", true));
}

TEST_F(ProgressStore, CharacterZeroIsAlwaysUnlocked) {
    EXPECT_FALSE(dm->IsUnlockNumCharacter(5));
    // The key is the name, the character number and the version digit: character 0 gives
    // NUMCHARACTER01 and character 3 gives NUMCHARACTER31. The entry for 0 is there although only
    // 5 was asked about.
    EXPECT_EQ(engine::Prefs::Get().GetInt("NUMCHARACTER01", 0), 1);
    dm->UnlockNumCharacter(3);
    EXPECT_EQ(engine::Prefs::Get().GetInt("NUMCHARACTER31", 0), 1);
    EXPECT_TRUE(dm->IsUnlockNumCharacter(3));
}

TEST_F(ProgressStore, DeleteAllOnlyWhenForced) {
    dm->NextLevel();
    engine::Prefs::Get().SetInt("SoundActive", 0);  // a services key
    dm->DeleteAll(false);
    EXPECT_EQ(dm->GetLevel(), 2);
    // A forced delete empties the whole store, including keys that other code wrote.
    dm->DeleteAll(true);
    EXPECT_EQ(dm->GetLevel(), 1);
    EXPECT_FALSE(engine::Prefs::Get().HasKey("SoundActive"));
}

TEST_F(ProgressStore, GaugesHaveNoUpperBound) {
    dm->AddVehicleUnlock(0.75f);
    dm->AddVehicleUnlock(0.75f);
    // Two steps of 0.75 add up to 1.5; callers have to handle a gauge above 1.
    EXPECT_FLOAT_EQ(dm->GetVehicleUnlock(), 1.5f);
    dm->ResetVehicleUnlock();
    EXPECT_FLOAT_EQ(dm->GetVehicleUnlock(), 0.0f);
}

TEST_F(ProgressStore, OnSaveIsRaisedOnPauseAndQuitOnly) {
    int saves = 0;
    dm->onSave.Add([&] { ++saves; });
    scene->SetPaused(true);
    scene->SetPaused(false);
    // One save for two calls: pausing raises it, resuming doesn't.
    EXPECT_EQ(saves, 1);
    scene->Quit();
    EXPECT_EQ(saves, 2);
}

TEST_F(ProgressStore, ObjectsRoundTripAsJson) {
    dm->SetArray<int>("steps", {1, 2, 3});
    EXPECT_EQ(dm->GetArray<int>("steps", "[]"), (std::vector<int>{1, 2, 3}));
    dm->SetString("broken", "{not json");
    // Text that can't be parsed gives an empty list.
    EXPECT_TRUE(dm->GetArray<int>("broken", "[]").empty());
}

namespace {
// Returns what the command writes to standard output, or an empty string if it can't be started.
// The exit status is dropped, so callers judge by the text.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}
}  // namespace

// Progress written by one process is read by the next, through the real binary.
TEST_F(ProgressStore, ProgressWrittenInOneRunIsReadInTheNext) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_NE(bin, nullptr);
    std::string dir = testing_support::TempDir("twoproc");
    // The child gets a copy of the whole test process, so it must not return into the test
    // framework.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // First run: win two levels, commit the frame, then die without any clean-up.
        engine::Prefs::Get().Open(dir);
        engine::Scene s;
        // Ties writing to the end of a frame: without the Frame call below, the changes would not
        // be committed before the child exits.
        engine::Prefs::Get().InstallFrameCommit(s);
        auto* d = s.CreateObject("Managers")->AddComponent<DataManager>();
        d->NextLevel();
        d->NextLevel();
        // Set after both level wins; set earlier, it would make NextLevel count a boss win, and
        // the level would not reach 3.
        d->SetBool("BossReady", true);
        s.Frame(1.0 / 60);
        // Skips destructors and exit handlers, so only what the frame committed can reach the next
        // process.
        _exit(0);
    }
    int status = 0;
    // The child must have ended before the binary opens the same folder.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::string args = " --data-dir " + dir + " 2>/dev/null";
    std::string before = RunCommand(std::string(bin) + " --print-prefs" + args);
    EXPECT_NE(before.find("\"LEVEL1\":3"), std::string::npos) << before;
    EXPECT_NE(before.find("\"BossReady1\":1"), std::string::npos) << before;
    // A headless run of the game keeps the stored progress.
    RunCommand(std::string(bin) + " --headless --frames 30" + args);
    std::string after = RunCommand(std::string(bin) + " --print-prefs" + args);
    EXPECT_NE(after.find("\"LEVEL1\":3"), std::string::npos) << after;
}

// A level number stored with the wrong type or out of range is recovered, not reset to 1.
TEST_F(ProgressStore, AWronglyTypedLevelIsRecoveredAndLoggedOnce) {
    engine::Prefs& p = engine::Prefs::Get();
    // Each case plants a raw value under the versioned key. 2147483648 is one more than an int
    // holds and becomes the largest int, 3.7 is cut to 3, the text "12" is read as a number, and
    // unreadable text or anything below 1 gives 1.
    struct Case {
        const char* name;
        std::function<void()> store;
        int level;
    } cases[] = {
        {"2^31", [&] { p.SetString("LEVEL1", "2147483648"); }, std::numeric_limits<int>::max()},
        {"text", [&] { p.SetString("LEVEL1", "abc"); }, 1},
        {"float", [&] { p.SetFloat("LEVEL1", 3.7f); }, 3},
        {"numeric text", [&] { p.SetString("LEVEL1", "12"); }, 12},
        {"negative", [&] { p.SetInt("LEVEL1", -5); }, 1},
        {"zero", [&] { p.SetInt("LEVEL1", 0); }, 1},
        {"sound", [&] { p.SetInt("LEVEL1", 7); }, 7},
    };
    engine::log::SetCapture(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        EXPECT_EQ(dm->GetLevel(), c.level);
        // Asked twice, since the answer must be the same after the first recovery.
        EXPECT_EQ(dm->GetLevel(), c.level);
    }
    int warnings = 0;
    for (const std::string& line : engine::log::TakeCaptured())
        warnings += line.find("stored LEVEL1 was") != std::string::npos;
    // Several cases are damaged but share one key, so a single warning is expected for the whole
    // loop.
    EXPECT_EQ(warnings, 1) << "once per key and run";
    engine::log::SetCapture(false);
    p.SetFloat("LEVEL1", 3.7f);
    // NextLevel starts from the recovered value: 3.7 reads as 3, and one more is 4.
    EXPECT_EQ(dm->NextLevel(), 4);
}

TEST_F(ProgressStore, CountersStopAtTheLargestIntInsteadOfWrapping) {
    // Written past DataManager, under the full key, to start the boss count at its limit.
    engine::Prefs::Get().SetInt("LevelBoss1", std::numeric_limits<int>::max());
    dm->SetBool("BossReady", true);
    dm->NextLevel();
    EXPECT_EQ(dm->GetInt("LevelBoss", 0), std::numeric_limits<int>::max());
    dm->IncrementCount("Launches");
    // A counter that was never stored starts from 0.
    EXPECT_EQ(dm->GetInt("Launches", 0), 1);
    dm->SetInt("Launches", std::numeric_limits<int>::max());
    dm->IncrementCount("Launches");
    EXPECT_EQ(dm->GetInt("Launches", 0), std::numeric_limits<int>::max());
}

TEST_F(ProgressStore, AConsentIsAYesOnlyAsTheIntegerOne) {
    engine::Prefs& p = engine::Prefs::Get();
    // An absent key counts as consent; once something is stored, only the integer 1 does. Even the
    // text "1" is a refusal, unlike GetBool, which falls back to its default for another type.
    EXPECT_TRUE(dm->GetConsent("GDPR_ANALYTICS")) << "nothing stored yet";
    const std::vector<std::pair<std::function<void()>, bool>> cases = {
        {[&] { p.SetInt("GDPR_ANALYTICS1", 1); }, true},
        {[&] { p.SetInt("GDPR_ANALYTICS1", 0); }, false},
        {[&] { p.SetString("GDPR_ANALYTICS1", "0"); }, false},
        {[&] { p.SetString("GDPR_ANALYTICS1", "false"); }, false},
        {[&] { p.SetString("GDPR_ANALYTICS1", "1"); }, false},
        {[&] { p.SetFloat("GDPR_ANALYTICS1", 0.0f); }, false},
        {[&] { p.SetInt("GDPR_ANALYTICS1", 2); }, false},
    };
    // The cases overwrite the same key in turn, so each check also shows that the type of the
    // previous value doesn't linger.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].first();
        EXPECT_EQ(dm->GetConsent("GDPR_ANALYTICS"), cases[i].second) << i;
    }
}
