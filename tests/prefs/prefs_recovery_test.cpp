// Damaged files are set aside, never deleted; storage that refuses writes leaves the game
// playing from memory with one logged error.
#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>

#include "prefs_fixture.h"

namespace prefs_test {
namespace {

namespace fs = std::filesystem;
using engine::Prefs;
using testing::HasSubstr;
using testing::IsEmpty;

// Runs SQL through a connection of its own, past the store, and creates the file if it is absent.
// A failed ASSERT here only returns from this helper; the caller goes on.
void RawExec(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // The error text is allocated by SQLite and has to go back through its own free, which accepts
    // null.
    sqlite3_free(err);
    sqlite3_close(db);
}

// A valid store spread over many pages, closed cleanly.
void WriteManyPages(const std::string& dir) {
    // 300 values of 200 bytes are 60,000 bytes, some fifteen pages of 4096. Each value follows
    // from its key, so a reader can check it without a list: key27 holds 200 times 'b', as 27 % 26
    // is 1.
    Prefs p;
    ASSERT_TRUE(p.Open(dir));
    for (int i = 0; i < 300; ++i)
        p.SetString(fmt::format("key{}", i), std::string(200, static_cast<char>('a' + i % 26)));
    p.Save();
}

// One row of the table test: make receives an empty folder and leaves a broken prefs.db in it.
// With salvaged at 0 the store must come up empty; otherwise it is a lower bound.
struct Damage {
    const char* name;
    std::function<void(const std::string& dir)> make;
    bool withLog = false;  // a -wal and -shm were left beside it
    size_t salvaged = 0;   // at least this many of WriteManyPages' values can still be read
};

const std::vector<Damage> kDamages = {
    {"garbage bytes",
     [](const std::string& dir) {
         std::string junk;
         // A fixed pattern (7, 138, 13 and so on), the same in every run, that does not begin with
         // the header text of an SQLite file.
         for (int i = 0; i < 8192; ++i)
             junk += static_cast<char>((i * 131 + 7) & 0xff);
         WriteAll(dir + "/prefs.db", junk);
     }},
    {"short text", [](const std::string& dir) { WriteAll(dir + "/prefs.db", "LEVEL1=4\n"); }},
    {"truncated",
     [](const std::string& dir) {
         WriteManyPages(dir);
         // Keeps the first 8192 bytes, so the file still starts like a database but most of its
         // rows are cut off.
         fs::resize_file(dir + "/prefs.db", 8192);
     }},
    {"overwritten page",
     [](const std::string& dir) {
         WriteManyPages(dir);
         std::string bytes = ReadAll(dir + "/prefs.db");
         // Makes sure that the page overwritten below lies inside the file, with others after it.
         ASSERT_GT(bytes.size(), 4096u * 4);
         // With 4096-byte pages this is the third one, bytes 8192 to 12287. Page 1, with the file
         // header and the schema, stays intact, so the damage shows only when the rows are read.
         for (size_t i = 4096 * 2; i < 4096 * 3; ++i)
             bytes[i] = static_cast<char>(i * 7);
         WriteAll(dir + "/prefs.db", bytes);
     },
     false,
     // One page of about twenty values is lost; the scans before and after it read the rest.
     250},
    {"another program's table",
     [](const std::string& dir) {
         // A sound SQLite file whose table has the expected name but no key or value column, so a
         // check of the file format alone would accept it.
         RawExec(dir + "/prefs.db",
                 "CREATE TABLE prefs(id INTEGER PRIMARY KEY, data BLOB);"
                 "INSERT INTO prefs(data) VALUES (x'0102');");
     }},
    {"directory in its place",
     [](const std::string& dir) { fs::create_directory(dir + "/prefs.db"); }},
    {"garbage with its log left over",
     [](const std::string& dir) {
         // A log belongs to one particular database file. Left behind, it would sit beside the
         // fresh prefs.db, so both side files have to move with the damaged one.
         WriteAll(dir + "/prefs.db", std::string(4096, '\x5a'));
         WriteAll(dir + "/prefs.db-wal", "old log");
         WriteAll(dir + "/prefs.db-shm", "old index");
     },
     true},
};

// The one set-aside copy in `dir`, or empty.
std::string AsideIn(const std::string& dir, std::time_t from, std::time_t to) {
    const std::regex name(R"(prefs\.db\.damaged-(\d+))");
    std::string found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::smatch m;
        const std::string f = e.path().filename().string();
        // The whole name has to match, so the -wal and -shm files that moved along with a copy are
        // not counted as copies.
        if (!std::regex_match(f, m, name)) continue;
        // The digits are seconds since the epoch and must fall between the two times given. A
        // caller that passes 0 as from accepts a copy of whatever age.
        const auto t = std::stoll(m[1]);
        EXPECT_TRUE(t >= from && t <= to) << f;
        EXPECT_TRUE(found.empty()) << "second copy " << f;
        found = e.path().string();
    }
    return found;
}

TEST_F(PrefsTest, DamagedFileIsSetAsideAndTheGameStartsFresh) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        const std::string dir = CaseDir();
        const std::string file = dir + "/prefs.db";
        d.make(dir);
        // The type and the bytes are recorded before Open, because Open moves the damaged file
        // away.
        const bool isDir = fs::is_directory(file);
        const std::string original = isDir ? "" : ReadAll(file);
        const std::string originalLog = d.withLog ? ReadAll(file + "-wal") : "";
        // Throws away error lines logged so far, so that the count of one below belongs to this
        // Open.
        Logged("error");

        const std::time_t from = std::time(nullptr);
        {
            Prefs p;
            EXPECT_TRUE(p.Open(dir));
            EXPECT_TRUE(p.healthy());
            if (d.salvaged == 0) {
                EXPECT_THAT(p.Keys(), IsEmpty());
            }
            EXPECT_GE(p.Keys().size(), d.salvaged);
            for (const std::string& k : p.Keys()) {
                // Drops the three letters of "key" to get the index and rebuilds the value from
                // it. A salvaged value has to be complete and right, not merely present.
                const int i = std::stoi(k.substr(3));
                EXPECT_EQ(p.GetString(k), std::string(200, static_cast<char>('a' + i % 26))) << k;
            }
            EXPECT_EQ(p.GetInt("LEVEL1", 1), 1);
            const auto errors = Logged("error");
            ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
            EXPECT_THAT(errors[0], HasSubstr(file));
            EXPECT_THAT(errors[0], HasSubstr("damaged"));
            // The recovered store must also take writes; this value is looked for again after a
            // reopen.
            p.SetInt("LEVEL1", 2);
            EXPECT_TRUE(p.Save());
        }
        // The upper bound is read only now, after Open has named the copy, so a second that ticked
        // over meanwhile does not fail the range check.
        const std::string aside = AsideIn(dir, from, std::time(nullptr));
        ASSERT_FALSE(aside.empty());
        EXPECT_THAT(Logged("error"), IsEmpty());
        if (isDir)
            EXPECT_TRUE(fs::is_directory(aside));
        else
            EXPECT_TRUE(ReadAll(aside) == original) << "the copy differs from the damaged file";
        // The side files carry the full name of the copy plus their suffix, as in
        // prefs.db.damaged-N-wal, which lets SQLite still pair them with it.
        if (d.withLog) {
            EXPECT_TRUE(ReadAll(aside + "-wal") == originalLog);
            EXPECT_TRUE(fs::exists(aside + "-shm"));
        }

        // The fresh file works, and the copy is left alone.
        Prefs again;
        EXPECT_TRUE(again.Open(dir));
        EXPECT_EQ(again.GetInt("LEVEL1"), 2);
        EXPECT_THAT(Logged("error"), IsEmpty());
        // The same path as before, and still a single match: opening the fresh file set nothing
        // else aside.
        EXPECT_EQ(AsideIn(dir, from, std::time(nullptr)), aside);
    }
}

TEST_F(PrefsTest, RepeatedDamageKeepsEveryCopy) {
    for (int round = 0; round < 2; ++round) {
        // Both rounds can fall within the same second, so a name made from the time alone could
        // clash and the second copy would replace the first.
        WriteAll(File(), fmt::format("not a database, round {}", round));
        Prefs p;
        EXPECT_TRUE(p.Open(dir_));
    }
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            kept.push_back(ReadAll(e.path().string()));
    // Directory order is unspecified, so the contents are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept,
              (std::vector<std::string>{"not a database, round 0", "not a database, round 1"}));
}

TEST_F(PrefsTest, RowsOfUnknownTypeAreSkippedNotFatal) {
    {
        // Opening and closing once creates the table that the raw INSERT below needs.
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
    }
    // Three of the six rows have no place in the store: the blob, the NULL, and 1e300, which is
    // far above the largest float of about 3.4e38. The other three are loaded.
    RawExec(File(),
            "INSERT INTO prefs VALUES ('blob', x'00ff'), ('null', NULL), ('huge', 1e300), "
            "('wide', 1099511627776), ('LEVEL1', 3), ('PSEUDO1', 'Ann')");
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_THAT(Logged("error"), IsEmpty());
    const auto warnings = Logged("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("skipped 3"));
    EXPECT_EQ(p.Keys(), (std::vector<std::string>{"LEVEL1", "PSEUDO1", "wide"}));
    EXPECT_EQ(p.GetInt("LEVEL1"), 3);
    EXPECT_EQ(p.GetString("PSEUDO1"), "Ann");
    // Beyond 32 bits: kept and listed, but no int to the 32-bit API.
    EXPECT_EQ(p.GetInt("wide", -1), -1);
    // Dump is in key order and lower case sorts after upper case, so "wide" comes last.
    // 1099511627776 is 2 to the power of 40.
    EXPECT_EQ(std::get<int64_t>(p.Dump().back().second), int64_t{1} << 40);

    // Erasing every key also erases those the store could not read.
    p.DeleteAll();
    EXPECT_TRUE(p.Save());
    // Counted with plain SQL, since the store does not list the rows it skipped.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Makes `dir` unwritable (and `hidden` files unreadable) for this process until Lift: as root
// by taking another user's identity, since root reads and writes through permissions;
// otherwise by changing the permission bits.
class Unwritable {
  public:
    // The order matters for root: the chmod calls need its rights, so the identity changes last.
    // Only the effective user is switched, which lets Lift switch back. A hidden file gets 0600
    // for root, shutting out the other user, and 0 otherwise, shutting out the owner itself.
    explicit Unwritable(std::string dir, std::vector<std::string> hidden = {})
        : dir_(std::move(dir)), hidden_(std::move(hidden)) {
        asUser_ = geteuid() == 0;
        if (asUser_) {
            // Whatever the umask made them: the other user may read, not write.
            EXPECT_EQ(chmod(dir_.c_str(), 0755), 0);
            for (const auto& e : std::filesystem::directory_iterator(dir_))
                EXPECT_EQ(chmod(e.path().c_str(), 0644), 0);
        }
        for (const std::string& f : hidden_)
            EXPECT_EQ(chmod(f.c_str(), asUser_ ? 0600 : 0), 0);
        if (asUser_)
            EXPECT_EQ(seteuid(65534), 0);
        else
            EXPECT_EQ(chmod(dir_.c_str(), 0555), 0);
    }
    // Takes root back first, since the chmod calls after it need that. Nothing calls this
    // automatically, and a changed identity lasts until the process ends, so each use sits inside
    // InChild.
    void Lift() {
        if (asUser_)
            EXPECT_EQ(seteuid(0), 0);
        else
            EXPECT_EQ(chmod(dir_.c_str(), 0755), 0);
        for (const std::string& f : hidden_)
            EXPECT_EQ(chmod(f.c_str(), 0644), 0);
    }

  private:
    std::string dir_;
    std::vector<std::string> hidden_;
    // Decided once in the constructor, because after the switch geteuid no longer tells which of
    // the two ways Lift has to undo.
    bool asUser_ = false;
};

TEST_F(PrefsTest, ReadOnlyFolderPlaysFromMemoryAndLogsOnce) {
    InChild([&] {
        Unwritable lock(dir_);
        Prefs p;
        // False means that nothing can be saved, not that the store is unusable: the reads and
        // writes below go on in memory.
        EXPECT_FALSE(p.Open(dir_));
        EXPECT_FALSE(p.healthy());
        auto errors = Logged("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("progress cannot be saved"));
        EXPECT_THAT(errors[0], HasSubstr(File()));

        // Four frames, levels 2 to 5, that cannot be saved; none of them may add an error line to
        // the one from Open.
        for (int level = 2; level < 6; ++level) {
            p.SetInt("LEVEL1", level);
            p.CommitFrame();
        }
        EXPECT_FALSE(p.Save());
        EXPECT_EQ(p.GetInt("LEVEL1"), 5);
        EXPECT_THAT(Logged("error"), IsEmpty());
        EXPECT_FALSE(fs::exists(File()));

        lock.Lift();
        // The same object recovers without another Open: this Save has to create the file and
        // write what memory holds.
        EXPECT_TRUE(p.Save());
        EXPECT_TRUE(p.healthy());
        Prefs again;
        ASSERT_TRUE(again.Open(dir_));
        EXPECT_EQ(again.GetInt("LEVEL1"), 5);
    });
}

TEST_F(PrefsTest, ReadOnlyFolderStillShowsSavedProgress) {
    {
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        p.SetInt("LEVEL1", 9);
        p.SetString("PSEUDO1", "Ann");
    }
    // The store above is closed before the fork, since an SQLite connection must not be carried
    // into a child process.
    InChild([&] {
        Unwritable lock(dir_);
        Prefs p;
        EXPECT_FALSE(p.Open(dir_));
        EXPECT_EQ(p.GetInt("LEVEL1"), 9);
        EXPECT_EQ(p.GetString("PSEUDO1"), "Ann");
        p.SetInt("LEVEL1", 10);
        p.CommitFrame();
        EXPECT_FALSE(p.Save());
        // One line in total for the Open, the frame and the Save that failed.
        EXPECT_EQ(Logged("error").size(), 1u);
        // A folder without write permission is not damage, so the file must not be set aside.
        EXPECT_THAT(AsideIn(dir_, 0, std::time(nullptr)), IsEmpty());

        lock.Lift();
        EXPECT_TRUE(p.Save());
        Prefs again;
        ASSERT_TRUE(again.Open(dir_));
        EXPECT_EQ(again.GetInt("LEVEL1"), 10);
        EXPECT_EQ(again.GetString("PSEUDO1"), "Ann");
    });
}

TEST_F(PrefsTest, UnreadableFileIsLeftInPlaceAndMergedOnceReadable) {
    {
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        p.SetInt("a", 1);
        p.SetInt("x", 2);
    }
    InChild([&] {
        Unwritable lock(dir_, {File()});
        Prefs p;
        EXPECT_FALSE(p.Open(dir_));
        EXPECT_EQ(Logged("error").size(), 1u);
        // The file holds 1, but it could not be read, so the key counts as absent for now.
        EXPECT_EQ(p.GetInt("a", -1), -1);
        // What the game does meanwhile is newer than the file, deletions included.
        p.DeleteKey("x");
        p.SetInt("a", 5);
        p.SetInt("b", 3);
        p.CommitFrame();

        lock.Lift();
        EXPECT_TRUE(p.Save());
        // The file had a=1 and x=2; memory had a=5, b=3 and a deletion of x. Merged, that is a=5
        // and b=3. A deletion that was forgotten because x was not in memory would bring x back
        // here.
        EXPECT_EQ(p.Keys(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(p.GetInt("a"), 5);
        Prefs again;
        ASSERT_TRUE(again.Open(dir_));
        EXPECT_EQ(again.Keys(), (std::vector<std::string>{"a", "b"}));
        EXPECT_THAT(AsideIn(dir_, 0, std::time(nullptr)), IsEmpty());
    });
}

TEST_F(PrefsTest, FullDiskPlaysFromMemoryAndLogsOnce) {
    InChild([&] {
        // A file size limit stands in for a full disk; writes past it fail instead of killing.
        signal(SIGXFSZ, SIG_IGN);
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        p.SetInt("LEVEL1", 2);
        ASSERT_TRUE(p.Save());
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered. The hard one stays as it was, so the process may raise
        // the soft limit again later without privileges.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

        // 1,048,576 bytes, sixteen times the limit, so the commit cannot fit.
        const std::string big(1 << 20, 'x');
        p.SetString("big", big);
        // Small enough to fit by itself, but it shares a transaction with "big" and has to fail
        // with it; the reader below therefore still finds 2.
        p.SetInt("LEVEL1", 3);
        p.CommitFrame();
        EXPECT_FALSE(p.healthy());
        auto errors = Logged("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("progress cannot be saved"));
        p.SetInt("LEVEL1", 4);
        p.CommitFrame();
        EXPECT_FALSE(p.Save());
        EXPECT_THAT(Logged("error"), IsEmpty());
        EXPECT_EQ(p.GetString("big"), big);
        {
            // Nothing of the failed frames is in the file: it still holds the last good commit.
            Prefs reader;
            EXPECT_TRUE(reader.Open(dir_));
            EXPECT_EQ(reader.GetInt("LEVEL1"), 2);
            EXPECT_FALSE(reader.HasKey("big"));
        }

        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        // Writes both the large string and level 4, the newest values, although they were set in
        // different frames.
        EXPECT_TRUE(p.Save());
        EXPECT_TRUE(p.healthy());
        Prefs again;
        ASSERT_TRUE(again.Open(dir_));
        EXPECT_EQ(again.GetInt("LEVEL1"), 4);
        EXPECT_EQ(again.GetString("big"), big);
    });
}

}  // namespace
}  // namespace prefs_test
