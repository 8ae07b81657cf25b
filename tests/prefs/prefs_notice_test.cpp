// What the player is told about the store: each kind of trouble once, however often it comes.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>

#include "prefs_fixture.h"

namespace prefs_test {
namespace {

using engine::Prefs;
using engine::PrefsNotice;
using testing::ElementsAre;
using testing::IsEmpty;

TEST_F(PrefsTest, ADamagedFileIsNoticedOnceAndAHealthyOneNever) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_THAT(p.TakeNotices(), IsEmpty());
    p.Close();

    WriteAll(File(), "not a database");
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_THAT(p.TakeNotices(), ElementsAre(PrefsNotice::DamagedFileSetAside));
    EXPECT_THAT(p.TakeNotices(), IsEmpty());
    // Damaged again in the same run: the player has been told already.
    p.Close();
    WriteAll(File(), "still not a database");
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_THAT(p.TakeNotices(), IsEmpty());
}

TEST_F(PrefsTest, SavingThatFailsAgainAfterRecoveringIsNoticedOnce) {
    InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit none = old;
        none.rlim_cur = 0;
        const std::string big(256 * 1024, 'x');
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
            p.SetString("big", big + std::to_string(round));
            EXPECT_FALSE(p.Save());
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
            EXPECT_TRUE(p.Save());
            const auto expected =
                round == 0 ? std::vector{PrefsNotice::CannotSave} : std::vector<PrefsNotice>{};
            EXPECT_EQ(p.TakeNotices(), expected);
        }
    });
}

}  // namespace
}  // namespace prefs_test
