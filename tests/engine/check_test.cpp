// Broken invariants: development builds stop, store builds log the error and go on.
#include <gtest/gtest.h>

#include "platform/log/check.h"
#include "platform/log/log.h"

namespace {

// PJ_CHECK yields the condition's value, so in a build that goes on the caller can still turn
// back.
bool Guarded(int n) {
    if (!PJ_CHECK(n >= 0, "negative count {}", n)) return false;
    return true;
}

TEST(Check, AHeldInvariantSaysNothing) {
    engine::log::SetCapture(true);
    EXPECT_TRUE(Guarded(3));
    EXPECT_TRUE(engine::log::TakeCaptured().empty());
    engine::log::SetCapture(false);
}

#if PJ_DEV_BUILD
TEST(CheckDeathTest, ABrokenInvariantStopsADevelopmentBuild) {
    // The call dies in a child process, and the pattern is matched against what that child wrote
    // to its error stream.
    EXPECT_DEATH(Guarded(-2), "check failed: n >= 0 .*negative count -2");
}
#else
TEST(Check, ABrokenInvariantIsLoggedAndTheCallerGoesOn) {
    engine::log::SetCapture(true);
    EXPECT_FALSE(Guarded(-2));
    auto lines = engine::log::TakeCaptured();
    // Capture goes off before the assertions, since a failed ASSERT returns at once and would
    // leave it on.
    engine::log::SetCapture(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("check failed: n >= 0"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("negative count -2"), std::string::npos) << lines[0];
}
#endif

}  // namespace
