// Power-loss style damage to the store's files between two runs of the real game: the game
// always starts and plays; a damaged database is set aside (and the player told once), damage
// the database engine repairs by itself keeps what the file held.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "game_process.h"
#include "store_check.h"
#include "test_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

void Overwrite(const fs::path& file, std::uintmax_t offset, std::size_t n, char byte) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    const std::string junk(n, byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// A store two levels in. `killed`: the second level's commits are still only in the log.
struct Fixture {
    std::string dir;
    StoreState state;
};

const Fixture& Played(bool killed) {
    static Fixture fixtures[2];
    Fixture& f = fixtures[killed];
    if (!f.dir.empty()) return f;
    f.dir = testing_support::TempDir(killed ? "damage-base-log" : "damage-base");
    GameRun run;
    run.args = HeadlessArgs(f.dir, {"--autoplay", "--levels", killed ? "100" : "2", "--seed", "4"});
    int lines = 0;
    // Killed right after the second result: nothing has copied the log into the file yet.
    if (killed)
        run.onLine = [&](const std::string& line, pid_t) {
            return line.rfind("level=", 0) != 0 || ++lines < 2;
        };
    GameResult r = RunGame(run);
    EXPECT_TRUE(killed ? r.signal != 0 : r.exitCode == 0) << r.err;
    if (killed) {
        EXPECT_TRUE(fs::exists(f.dir + "/prefs.db-wal"));
    }
    // Read from a copy: opening the store checkpoints the log, which the damage needs intact.
    const std::string probe = testing_support::TempDir("damage-probe");
    fs::copy(f.dir, probe, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    f.state = ReadStore(probe);
    EXPECT_EQ(f.state.played, 2);
    return f;
}

struct Damage {
    const char* name;
    bool fromKilledRun;
    std::function<void(const fs::path& db)> apply;
    bool setAside;  ///< detectable damage: the file is moved away and the game starts afresh
    int played;     ///< levels the store counts afterwards (-1: some prefix of the log, then 1)
    friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

class DamagedStore : public testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, TheGameStartsAndPlaysAndKeepsOrSetsAsideTheFile) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const Damage& d = GetParam();
    const Fixture& base = Played(d.fromKilledRun);
    const std::string dir = testing_support::TempDir(std::string("damaged-") + d.name);
    fs::copy(base.dir, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    d.apply(fs::path(dir) / "prefs.db");

    GameRun run;
    run.args = HeadlessArgs(dir, {"--autoplay", "--levels", "1", "--seed", "9"});
    GameResult r = RunGame(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(LinesStartingWith(r.out, "level="), testing::SizeIs(1));

    StoreState after = ReadStore(dir);
    EXPECT_TRUE(after.healthy);
    EXPECT_THAT(after.errors, IsEmpty());
    EXPECT_EQ(SetAsideFiles(dir).empty(), !d.setAside);
    EXPECT_EQ(r.err.find("is damaged") != std::string::npos, d.setAside) << r.err;
    // The player hears of it once, on the screen; nothing when nothing was lost.
    EXPECT_EQ(Occurrences(r.err, "told the player: Your saved progress was damaged"),
              d.setAside ? 1 : 0);
    if (d.played >= 0) {
        EXPECT_EQ(after.played, d.played) << after.json;
    } else {
        EXPECT_GE(after.played, 1) << after.json;
    }
}

constexpr std::uintmax_t kPage = 4096;

INSTANTIATE_TEST_SUITE_P(
    PowerLoss, DamagedStore,
    testing::Values(
        Damage{"FileCutInsideItsPages", false,
               [](const fs::path& db) { fs::resize_file(db, kPage + 100); }, true, 1},
        Damage{"HeaderOverwritten", false, [](const fs::path& db) { Overwrite(db, 0, 100, 'x'); },
               true, 1},
        Damage{"RowsPageScribbled", false,
               [](const fs::path& db) { Overwrite(db, kPage, kPage, '\xff'); }, true, 1},
        // SQLite would take an empty file for a new store; for the game it is lost progress.
        Damage{"FileEmptied", false, [](const fs::path& db) { fs::resize_file(db, 0); }, true, 1},
        // A torn log ends at its last whole commit; a scribbled one at its last sound frame.
        Damage{"LogCutMidFrame", true,
               [](const fs::path& db) {
                   fs::path wal = db.string() + "-wal";
                   fs::resize_file(wal, fs::file_size(wal) - 1000);
               },
               false, -1},
        Damage{"LogTailScribbled", true,
               [](const fs::path& db) {
                   fs::path wal = db.string() + "-wal";
                   Overwrite(wal, fs::file_size(wal) - 2000, 1500, '\x5a');
               },
               false, -1},
        Damage{"LogIndexGarbage", true,
               [](const fs::path& db) {
                   testing_support::WriteFile(db.string() + "-shm", std::string(32768, 'q'));
               },
               false, 3},
        Damage{"StrayJournalGarbage", false,
               [](const fs::path& db) {
                   testing_support::WriteFile(db.string() + "-journal", std::string(5000, '\x13'));
               },
               false, 3}),
    [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace reliability
