// Input from outside the program, damaged or hostile: asset files, stored data and the command
// line. Each time the game goes on (or ends with a clear message) and nothing saved is lost.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "game_process.h"
#include "platform/prefs/prefs.h"
#include "store_check.h"
#include "test_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;

// Binary mode hands bytes such as 0xff back unchanged. A file that cannot be opened reads as an
// empty string, since the iterator is at its end at once.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the shipped assets made of links, but for the folders of the files replaced: those
// are real folders of links, so a replaced file never touches the build's assets.
std::string AssetsWith(const std::string& tag, const std::map<std::string, std::string>& files) {
    const fs::path root = testing_support::TempDir("assets-" + tag);
    const fs::path real = Assets();
    // Links only the top-level entries, so a whole asset folder costs one link until a replaced
    // file needs it opened up.
    for (const auto& e : fs::directory_iterator(real))
        fs::create_symlink(e.path(), root / e.path().filename());
    for (const auto& [rel, text] : files) {
        fs::path part;
        // Goes from the outermost folder inwards: for "Maps/Map3.json" the only part is "Maps",
        // whose link becomes a real folder holding links to the build's files. A file at the top
        // has no parent part, so nothing is opened up for it.
        for (const fs::path& p : fs::path(rel).parent_path()) {
            part /= p;
            // A part that is no link was made real for an earlier file of the map, or is absent
            // from the build. An absent one is left for WriteFile to create.
            if (!fs::is_symlink(root / part)) continue;
            fs::remove(root / part);
            fs::create_directory(root / part);
            for (const auto& e : fs::directory_iterator(real / part))
                fs::create_symlink(e.path(), root / part / e.path().filename());
        }
        // The link has to go first: writing through it would overwrite the build's own asset.
        fs::remove(root / rel);
        testing_support::WriteFile(root / rel, text);
    }
    return root.string();
}

std::vector<std::string> Args(const std::string& dataDir, const std::string& assets,
                              std::vector<std::string> more) {
    std::vector<std::string> a = {"--headless", "--assets", assets, "--data-dir", dataDir};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// ASSERT_TRUE returns only from this helper, so a caller carries on after a failure here. The
// store object is gone on return, before a game process starts on the same folder.
void StoreLevel(const std::string& dir, int level) {
    engine::Prefs p;
    ASSERT_TRUE(p.Open(dir));
    p.SetInt("LEVEL1", level);
    ASSERT_TRUE(p.Save());
}

struct PlayedRun {
    std::string dir;
    GameResult result;
};

// The bot plays `levels` levels from stored level 4, with `files` replaced in the assets.
PlayedRun PlayFromLevel4(const std::string& tag, const std::map<std::string, std::string>& files,
                         int levels) {
    PlayedRun p{testing_support::TempDir(tag), {}};
    StoreLevel(p.dir, 4);
    GameRun run;
    // The assets get a folder named "assets-" plus the tag, apart from the data folder named by
    // the tag alone.
    run.args = Args(p.dir, AssetsWith(tag, files),
                    {"--autoplay", "--levels", std::to_string(levels), "--seed", "3"});
    run.timeoutSeconds = 120;
    p.result = RunGame(run);
    // ASSERT macros need a void function, so these are EXPECT checks: the caller gets its result
    // even from a failed run and has to check before it indexes into the level lines.
    EXPECT_EQ(p.result.exitCode, 0) << p.result.err.substr(0, 3000);
    EXPECT_THAT(LinesStartingWith(p.result.out, "level="), SizeIs(levels))
        << p.result.err.substr(0, 3000);
    return p;
}

// Wraps `inner` in n openings and n closings: Deep("[", "1", "]", 3) gives [[[1]]]. The openings
// and closings balance, so the text is well-formed JSON and only its depth can be refused.
std::string Deep(const std::string& open, const std::string& inner, const std::string& close,
                 int n) {
    std::string s;
    // For 70000 pairs of brackets around one digit this is 2 * 70000 + 1 = 140001 characters,
    // taken in one allocation.
    s.reserve((open.size() + close.size()) * n + inner.size());
    for (int i = 0; i < n; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < n; ++i)
        s += close;
    return s;
}

// ---- damaged levels -----------------------------------------------------------------------

struct BrokenLevel {
    // Becomes part of the test's name and of the folder tags, so it has to be unique and made of
    // letters and digits.
    const char* name;
    std::string text;
    const char* why;  ///< in the one error line about the level
    // Keeps a failure message short: the text of a case can run to more than half a million
    // characters.
    friend void PrintTo(const BrokenLevel& b, std::ostream* os) { *os << b.name; }
};

class DamagedLevel : public testing::TestWithParam<BrokenLevel> {};

// The stored level is broken: the fallback level is played instead of staying at Home for ever,
// the level number is kept, and the trouble is told once.
TEST_P(DamagedLevel, IsPlayedAsTheFallbackLevelAndReportedOnce) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const BrokenLevel& b = GetParam();
    // Stored level 4 is the one that loads Maps/Map3. Playing a second level shows that the run
    // goes on after the fallback.
    auto [dir, r] = PlayFromLevel4(std::string("level-") + b.name, {{"Maps/Map3.json", b.text}}, 2);
    const auto levels = LinesStartingWith(r.out, "level=");
    // Guards levels[0] below, because the count check in PlayFromLevel4 does not stop the test.
    ASSERT_FALSE(levels.empty());
    // The space after the number keeps a line for level 40 from matching.
    EXPECT_THAT(levels[0], testing::StartsWith("level=4 "));
    EXPECT_EQ(Occurrences(r.err, "level Maps/Map3 cannot be built"), 1) << r.err.substr(0, 3000);
    EXPECT_THAT(r.err, HasSubstr(b.why));
    EXPECT_THAT(r.err, Not(HasSubstr("no level could be built")));
    // Nothing saved went back: the level counter moved on from the stored one.
    EXPECT_GE(ReadStore(dir).level, 4);
}

// Leaves the component, the component list and the level object open; a case that uses it has to
// close them with "}]}".
const std::string kLevelPrefix = R"({"name": "Map3", "components": [{"type": "Map", )";

// The cases break at different stages. NaN is no JSON token, so it is a syntax error, while 1e999
// is well-formed but beyond what a double holds (about 1.8e308). The two deep cases nest once
// through child objects and once inside a plain value. The last two parse without trouble and fail
// only because no Map component can be made from them.
INSTANTIATE_TEST_SUITE_P(
    Outside, DamagedLevel,
    testing::Values(
        BrokenLevel{"Truncated", R"({"name": "Map3", "children": [{"name": )", "line 1, column"},
        BrokenLevel{"Empty", "", "line 1, column 1"},
        BrokenLevel{"NotAnObject", "[1, 2]", "not a JSON object"},
        BrokenLevel{"NaN", R"({"name": "Map3", "transform": {"scale": NaN}})", "syntax error"},
        BrokenLevel{"Overflow", R"({"name": "Map3", "transform": {"scale": 1e999}})",
                    "number overflow parsing"},
        BrokenLevel{"DeepChildren", Deep(R"({"name": "n", "children": [)", "{}", "]}", 20000),
                    "nested deeper than"},
        BrokenLevel{"DeepValue", R"({"name": "Map3", "tag": )" + Deep("[", "1", "]", 70000) + "}",
                    "nested deeper than"},
        BrokenLevel{"NoComponents", R"({"name": "Map3", "children": []})", "no usable Map"},
        BrokenLevel{"WrongTypes",
                    kLevelPrefix + R"("playerCharacter": 5, "barrier": [1], "cameraPos": {}}]})",
                    "no usable Map"}),
    [](const testing::TestParamInfo<BrokenLevel>& i) { return std::string(i.param.name); });

// ---- asset budgets and file kinds ---------------------------------------------------------

// Thirty templates each including the next twice would make 2^30 objects.
TEST(AssetBudget, ATemplateThatWouldBuildBillionsOfObjectsStopsAndTheFallbackIsPlayed) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    std::map<std::string, std::string> files;
    // T0 holds two T1, each of those two T2, down to T29, which is a leaf. That is 1 + 2 + 4 + ...
    // + 2^29 = 2^30 - 1 objects from thirty tiny files. No template includes itself, so a check
    // for cycles or for file size would not stop it; only a count of objects does.
    for (int i = 0; i < 30; ++i)
        files["Bombs/T" + std::to_string(i) + ".json"] =
            i == 29
                ? R"({"name": "leaf"})"
                : R"({"name": "t", "children": [{"template": "Bombs/T)" + std::to_string(i + 1) +
                      R"("}, {"template": "Bombs/T)" + std::to_string(i + 1) + R"("}]})";
    files["Maps/Map3.json"] = R"({"name": "Map3", "children": [{"template": "Bombs/T0"}]})";
    const GameResult r = PlayFromLevel4("bomb", files, 1).result;
    EXPECT_THAT(r.err, HasSubstr("more than 100000 objects"));
    // 1024 * 1024 kB is 1 GB, a bound that building the full tree would go far beyond.
    EXPECT_LT(r.peakRssKb, 1024 * 1024) << "kB";
}

TEST(AssetBudget, AnOversizedLevelFileIsRefusedUnread) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // 40 << 20 is 41943040 bytes, or 40 MB against the limit of 32. The text is valid JSON, so
    // size is the only reason to refuse it.
    std::string big = R"({"name": "Map3", "tag": ")" + std::string(40u << 20, 'x') + "\"}";
    const GameResult r = PlayFromLevel4("big", {{"Maps/Map3.json", big}}, 1).result;
    EXPECT_THAT(r.err, HasSubstr("Maps/Map3.json: larger than the 32 MB"));
    EXPECT_LT(r.peakRssKb, 400 * 1024) << "kB";
}

// A scene that is a FIFO would hang the loader, /dev/zero behind a link would eat memory, and a
// damaged game scene would run an empty scene: each ends the run with a message instead.
TEST(SceneFile, OneThatCannotBeReadEndsTheRunWithAMessage) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // Replacing Scenes/Game.json, here cut off in the middle of an object, also turns Scenes into
    // a real folder. The two files added below depend on that: through a link they would land in
    // the build's assets.
    const std::string assets =
        AssetsWith("scenes", {{"Scenes/Game.json", R"({"roots": [{"name": "Game", )"}});
    // Opening a FIFO for reading blocks until somebody opens it for writing, and here nobody does.
    ASSERT_EQ(mkfifo((assets + "/Scenes/Fifo.json").c_str(), 0644), 0);
    // A link to a device that never reports an end of file: reading it to the end would never
    // finish.
    fs::create_symlink("/dev/zero", assets + "/Scenes/Zero.json");
    struct Case {
        const char* scene;
        const char* says;
    } cases[] = {{"Scenes/Game", "line 1, column"},
                 {"Scenes/Fifo", "not found"},
                 {"Scenes/Zero", "not found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        GameRun run;
        run.args =
            Args(testing_support::TempDir("scenes"), assets, {"--scene", c.scene, "--frames", "5"});
        // Turns a loader that hangs into a failed check on timedOut.
        run.timeoutSeconds = 30;
        GameResult r = RunGame(run);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 2000);
        EXPECT_THAT(r.err, HasSubstr(std::string("popjoust: scene '") + c.scene + "'"));
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // Compared as std::string because c.scene is a plain pointer. Game.json is a regular file
        // that fails in the parser, so this message is due only for the other two.
        if (std::string(c.scene) != "Scenes/Game") {
            EXPECT_THAT(r.err, HasSubstr("not a regular file"));
        }
        EXPECT_LT(r.peakRssKb, 400 * 1024) << "kB";
    }
}

TEST(ConfigAsset, NestedSeventyThousandLevelsDeepIsReportedAndTheGamePlays) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string assets = AssetsWith(
        "config",
        {{"NovraConfigData.json", R"({"SoundEffect": )" + Deep("[", "0", "]", 70000) + "}"}});
    GameRun run;
    run.args = Args(testing_support::TempDir("config"), assets, {"--autoplay", "--levels", "1"});
    GameResult r = RunGame(run);
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
    EXPECT_THAT(LinesStartingWith(r.out, "level="), SizeIs(1));
    EXPECT_THAT(r.err, HasSubstr("NovraConfigData.json: line 1, column"));
    EXPECT_THAT(r.err, HasSubstr("nested deeper than 128 levels"));
}

// ---- stored data --------------------------------------------------------------------------

TEST(StoredData, InvalidUtf8InTheDeviceKeyOrAPreferenceNeverStopsTheGame) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string dir = testing_support::TempDir("utf8");
    // The last group has ten hex digits and two bytes that never occur in UTF-8, so the key still
    // has the usual 36 bytes and a check of its length alone would accept it.
    testing_support::WriteFile(dir + "/device_key", "0b8e2c1e-6a43-4b36-9b5e-5d1c2f3a4b\xff\xfe\n");
    {
        // The inner scope ends the test's use of the store before the game opens it.
        engine::Prefs p;
        ASSERT_TRUE(p.Open(dir));
        p.SetString("PSEUDO1", "Ann\xff\xfe");
        p.SetInt("LEVEL1", 2);
        ASSERT_TRUE(p.Save());
    }
    // The second launch starts from whatever key and store the first one left behind.
    for (int launch = 0; launch < 2; ++launch) {
        GameRun run;
        // A service nobody answers: the session document stays in the outbox to be looked at.
        run.args =
            HeadlessArgs(dir, {"--autoplay", "--levels", "1", "--games-api", "http://127.0.0.1:9"});
        GameResult r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 3000);
        // nlohmann::json throws a type_error when it has to write out a string that is not valid
        // UTF-8.
        EXPECT_THAT(r.err, Not(HasSubstr("type_error")));
    }
    const std::string key = ReadFile(dir + "/device_key");
    // MatchesRegex has to match the whole string, so neither a bad byte nor anything after the
    // newline gets through.
    EXPECT_THAT(key, testing::MatchesRegex("[0-9a-f-]{36}\n"));
    // Every journal line is JSON again, and the sessions of both launches were kept.
    for (const char* journal : {"ads_sdk.jsonl", "analytics_events.jsonl"}) {
        std::ifstream in(dir + "/" + journal);
        // The last argument turns exceptions off: a bad line gives a discarded value, and the test
        // can report it and go on.
        for (std::string line; std::getline(in, line);)
            EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
    }
    int documents = 0;
    for (const auto& e : fs::directory_iterator(dir + "/outbox")) {
        ++documents;
        auto doc = nlohmann::json::parse(ReadFile(e.path()), nullptr, false);
        EXPECT_TRUE(doc.is_object()) << e.path();
    }
    // At least one document for each of the two launches.
    EXPECT_GE(documents, 2);
    // Stored level 2 plus one level won in each launch.
    EXPECT_EQ(ReadStore(dir).level, 4);
}

// A refusal written in any form reads as a refusal, and what waited to be sent goes.
TEST(StoredData, AConsentThatIsNotAClearYesIsARefusalAndEmptiesTheOutbox) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // Covers text, float and integer values. The 2 is there because a plain test for non-zero
    // would take it for a yes.
    const std::vector<engine::PrefValue> refusals = {std::string("0"), 0.0f, std::string("false"),
                                                     std::int64_t{0}, std::int64_t{2}};
    for (const engine::PrefValue& v : refusals) {
        SCOPED_TRACE(v.index());
        const std::string dir = testing_support::TempDir("consent");
        {
            engine::Prefs p;
            ASSERT_TRUE(p.Open(dir));
            // For a given value just one of these three pointers is set, so the preference is
            // stored under its own type and not converted first.
            if (const auto* s = std::get_if<std::string>(&v)) p.SetString("GDPR_ANALYTICS1", *s);
            if (const auto* f = std::get_if<float>(&v)) p.SetFloat("GDPR_ANALYTICS1", *f);
            if (const auto* i = std::get_if<std::int64_t>(&v)) p.SetInt("GDPR_ANALYTICS1", int(*i));
            ASSERT_TRUE(p.Save());
        }
        // A document that was already waiting before this launch. With a service address that
        // nobody answers, it cannot leave the outbox by being sent.
        testing_support::WriteFile(dir + "/outbox/00000001.json",
                                   R"({"device_key": "kept from before"})");
        GameRun run;
        run.args =
            HeadlessArgs(dir, {"--autoplay", "--levels", "1", "--games-api", "http://127.0.0.1:9"});
        GameResult r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 3000);
        // Covers both the old document and one this session might have added. is_empty throws for
        // a path that does not exist, so the folder itself has to remain.
        EXPECT_TRUE(fs::is_empty(dir + "/outbox")) << "a refusal keeps nothing to send";
    }
}

TEST(StoredData, AnotherGameProcessOnTheSameDataDirectoryIsRefused) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string dir = testing_support::TempDir("two");
    GameRun first;
    first.args = HeadlessArgs(dir, {"--autoplay", "--levels", "3"});
    bool checked = false;
    // The second game is started from inside the first one's output callback, after its first of
    // three levels, so that the first process is still at work on the folder.
    first.onLine = [&](const std::string& line, pid_t) {
        // Without the flag, each further level line would start another process.
        if (line.rfind("level=", 0) == 0 && !checked) {
            checked = true;
            GameRun second;
            second.args = HeadlessArgs(dir, {"--autoplay", "--levels", "1"});
            GameResult r = RunGame(second);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_THAT(r.err, HasSubstr("is in use by another game process"));
            EXPECT_THAT(LinesStartingWith(r.out, "level="), SizeIs(0));
        }
        return true;
    };
    GameResult r = RunGame(first);
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
    // Shows that a level line was seen and the second process was really tried; otherwise the
    // checks in the callback could be skipped unnoticed.
    EXPECT_TRUE(checked);
    // Every win of the first process is counted.
    EXPECT_EQ(ReadStore(dir).played, 3);
}

// ---- the command line ---------------------------------------------------------------------

TEST(CommandLine, AnUnusableDataDirectoryEndsTheRunBeforeAnythingIsWritten) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string base = testing_support::TempDir("cmdline");
    // A regular file can be neither the data folder nor the parent of one, which gives the first
    // two cases.
    testing_support::WriteFile(base + "/file", "not a folder");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--data-dir", base + "/file"}, "cannot use data directory"},
        {{"--data-dir", base + "/file/under"}, "cannot use data directory"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--data-dir", base + "/d", "--levels", "2"}, "needs --autoplay"},
    };
    // Both variables for the default location point in here, so a game that fell back to it after
    // refusing the option would leave something to find.
    const std::string home = testing_support::TempDir("cmdline-home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        GameRun run;
        run.args = {"--headless", "--frames", "2"};
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.env = {{"HOME", home}, {"XDG_DATA_HOME", home + "/share"}};
        GameResult r = RunGame(run);
        // These command line errors end with 2, unlike the 1 that the tests above expect for an
        // unreadable scene or a store in use.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_TRUE(fs::is_empty(home)) << "nothing is made in the default folder";
    }
}

TEST(CommandLine, PrintPrefsLooksWithoutMakingAnything) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const std::string base = testing_support::TempDir("print");
    // The empty string stands for leaving --data-dir out, so that the default place under HOME is
    // looked at as well.
    for (const std::string& dir : {base + "/absent", std::string()}) {
        GameRun run;
        run.args = {"--print-prefs"};
        if (!dir.empty()) run.args.insert(run.args.end(), {"--data-dir", dir});
        run.env = {{"HOME", base + "/home"}, {"XDG_DATA_HOME", ""}};
        GameResult r = RunGame(run);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "{}\n");
    }
    // Neither "absent" nor "home" was created. This has to be checked before StoreLevel puts a
    // store into the same folder.
    EXPECT_TRUE(fs::is_empty(base));
    // A store that exists is shown as it is and left as it was.
    StoreLevel(base, 6);
    // Comparing the time of the last write also catches a store that is saved again with the same
    // content.
    const auto before = fs::last_write_time(base + "/prefs.db");
    GameRun run;
    run.args = {"--print-prefs", "--data-dir", base};
    GameResult r = RunGame(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("\"LEVEL1\":6"));
    EXPECT_EQ(fs::last_write_time(base + "/prefs.db"), before);
    EXPECT_FALSE(fs::exists(base + "/popjoust.log"));
}

TEST(CommandLine, ReportStartupQuitsHeadlessAtHome) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    GameRun run;
    run.args = HeadlessArgs(testing_support::TempDir("startup"), {"--report-startup"});
    // The run is given no number of frames or levels here, so a game that fails to quit by itself
    // shows up as timed out.
    run.timeoutSeconds = 60;
    GameResult r = RunGame(run);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(LinesStartingWith(r.out, "startup interactive "), SizeIs(1));
}

}  // namespace
}  // namespace reliability
