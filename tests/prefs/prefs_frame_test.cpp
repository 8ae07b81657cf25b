// Writes are gathered into one transaction at the end of the frame, and only when something
// changed; an idle frame costs no allocation.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include "alloc_counter.h"
#include "platform/scene/scene.h"
#include "prefs_fixture.h"

namespace prefs_test {
namespace {

using engine::Prefs;
using testing::IsEmpty;

// Counts commits around a single frame: fifty ints, a float, a string and a deletion must share
// one transaction, started by the scene's frame and not by a direct CommitFrame call.
TEST_F(PrefsTest, FrameWritesEverythingInOneTransaction) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    p.SetInt("gone", 1);
    p.Save();
    engine::Scene scene;
    p.InstallFrameCommit(scene);

    // Read after the Save above, so that commit is not counted against the frame.
    const uint64_t before = p.commits();
    for (int i = 0; i < 50; ++i)
        p.SetInt(fmt::format("k{}", i), i);
    p.SetFloat("VEHICLEUNLOCK1", 0.5f);
    p.SetString("PSEUDO1", "Zed");
    p.DeleteKey("gone");
    {
        // Nothing reaches the file before the frame ends.
        Prefs reader;
        // A second store on the same folder sees only committed rows, so "gone" is still listed
        // although p has already deleted it in memory.
        ASSERT_TRUE(reader.Open(dir_));
        EXPECT_EQ(reader.Keys(), std::vector<std::string>{"gone"});
    }
    EXPECT_EQ(p.commits(), before);

    scene.Frame(1.0 / 60);
    EXPECT_EQ(p.commits(), before + 1);
    Prefs reader;
    ASSERT_TRUE(reader.Open(dir_));
    // The 50 "k" keys plus VEHICLEUNLOCK1 and PSEUDO1 make 52, with "gone" no longer among them.
    EXPECT_EQ(reader.Keys().size(), 52u);
    EXPECT_FALSE(reader.HasKey("gone"));
    EXPECT_EQ(reader.GetInt("k49"), 49);
    EXPECT_EQ(reader.GetString("PSEUDO1"), "Zed");
}

TEST_F(PrefsTest, NoCommitWhenNothingChanged) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    p.SetInt("LEVEL1", 3);
    p.SetFloat("VEHICLEUNLOCK1", 0.5f);
    p.SetString("PSEUDO1", "Ann");
    p.CommitFrame();
    const uint64_t before = p.commits();

    // Each entry must leave the stored state as it is. They run in turn on the same store against
    // one fixed count, so a stray commit fails its own entry and those after it.
    const std::vector<std::pair<const char*, std::function<void()>>> idle = {
        {"empty frame", [] {}},
        {"same int", [&] { p.SetInt("LEVEL1", 3); }},
        {"same float", [&] { p.SetFloat("VEHICLEUNLOCK1", 0.5f); }},
        {"same string", [&] { p.SetString("PSEUDO1", "Ann"); }},
        {"delete of an absent key", [&] { p.DeleteKey("never"); }},
        {"refused float", [&] { p.SetFloat("VEHICLEUNLOCK1", std::nanf("")); }},
    };
    for (const auto& [name, change] : idle) {
        SCOPED_TRACE(name);
        change();
        p.CommitFrame();
        EXPECT_EQ(p.commits(), before);
    }
    // Bitwise: -0 over 0 is a change the file must see.
    p.SetFloat("zero", 0.0f);
    p.CommitFrame();
    p.SetFloat("zero", -0.0f);
    p.CommitFrame();
    // One commit creates "zero" and one flips its sign. Since -0.0f == 0.0f is true, a check with
    // == would skip the second and leave the count at before + 1.
    EXPECT_EQ(p.commits(), before + 2);
}

TEST_F(PrefsTest, IdleFrameDoesNotAllocate) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    engine::Scene scene;
    p.InstallFrameCommit(scene);
    for (int i = 0; i < 100; ++i)
        p.SetInt(fmt::format("k{}", i), i);
    scene.Frame(1.0 / 60);
    p.SetInt("k1", -1);  // a frame with a change before the idle ones
    p.CommitFrame();
    const uint64_t commits = p.commits();

    // The hundred frames are measured together, so a single allocation in one of them fails the
    // test. Setting up the keys with fmt::format stays outside the measured part.
    const size_t allocations = testing_support::AllocationsDuring([&] {
        for (int frame = 0; frame < 100; ++frame) {
            // k1 already holds -1, so this write takes the unchanged path and leaves the commit
            // nothing to do.
            p.SetInt("k1", -1);
            (void)p.GetInt("k42");
            p.CommitFrame();
        }
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(p.commits(), commits);
}

// The level as the main file holds it, ignoring the log.
int LevelInMainFile(const std::string& file) {
    sqlite3* db = nullptr;
    // Stays -1 when the open, the prepare or the step fails, so a failed read cannot pass for one
    // of the levels expected below.
    int level = -1;
    // With immutable=1 SQLite takes no locks and looks at the main file alone, which works while
    // the store still has it open.
    const std::string uri = "file:" + file + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'LEVEL1'", -1, &s,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            level = sqlite3_column_int(s, 0);
        // Must come before the close, which refuses with SQLITE_BUSY while a statement is alive. A
        // null statement, after a failed prepare, is accepted.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return level;
}

TEST_F(PrefsTest, FramesAppendToTheLogAndSaveSyncsItIntoTheFile) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    p.SetInt("LEVEL1", 3);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(LevelInMainFile(File()), 3);
    // Seven commits, levels 4 to 10, that must stay in the log: the main file still shows 3
    // afterwards.
    for (int level = 4; level <= 10; ++level) {
        p.SetInt("LEVEL1", level);
        p.CommitFrame();
    }
    // Committed, but no frame paid for a checkpoint.
    EXPECT_EQ(LevelInMainFile(File()), 3);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(LevelInMainFile(File()), 10);
}

TEST_F(PrefsTest, HookOutlivingItsStoreDoesNothing) {
    // Declared outside the block so that the scene, and the hook in it, outlives the store.
    engine::Scene scene;
    {
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        p.InstallFrameCommit(scene);
        p.SetInt("LEVEL1", 8);
    }  // closing commits what was pending
    scene.Frame(1.0 / 60);
    Prefs again;
    ASSERT_TRUE(again.Open(dir_));
    EXPECT_EQ(again.GetInt("LEVEL1"), 8);
}

TEST_F(PrefsTest, LockedFileIsRetriedQuietlyUntilItFrees) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without writing, and holds it until the COMMIT
    // below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    p.SetInt("LEVEL1", 4);
    p.CommitFrame();
    EXPECT_FALSE(p.healthy());
    // Logged hands out a line only once, so the later empty check covers just the second commit
    // and the failed Save.
    const auto errors = Logged("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], testing::HasSubstr("progress cannot be saved"));
    EXPECT_THAT(errors[0], testing::HasSubstr(File()));
    p.SetInt("LEVEL1", 5);
    p.CommitFrame();
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(p.GetInt("LEVEL1"), 5);
    EXPECT_THAT(Logged("error"), IsEmpty());

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Writes what stayed pending during the lock: the file gets 5, the newest value, and 4 is
    // never needed.
    EXPECT_TRUE(p.Save());
    EXPECT_TRUE(p.healthy());
    Prefs again;
    ASSERT_TRUE(again.Open(dir_));
    EXPECT_EQ(again.GetInt("LEVEL1"), 5);
}

}  // namespace
}  // namespace prefs_test
