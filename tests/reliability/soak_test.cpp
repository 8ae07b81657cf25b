// Many levels in one process of the real game: no crash, no leak (the sanitizer build checks
// at exit), memory flat between the tenth level and the last.
#include <gmock/gmock.h>

#include <cstdio>

#include "game_process.h"
#include "test_support.h"

namespace reliability {
namespace {

TEST(Soak, ManyLevelsInOneProcessEndCleanlyWithFlatMemory) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build plays several times slower; its point is the leak check at exit.
    const int levels = EnvInt("PJ_SOAK_LEVELS", 10);
#else
    const int levels = EnvInt("PJ_SOAK_LEVELS", 30);
#endif
    const int early = std::min(10, levels);
    GameRun run;
    run.args = HeadlessArgs(testing_support::TempDir("soak"),
                            {"--autoplay", "--levels", std::to_string(levels), "--seed", "11"});
    // A leak makes the sanitizer build exit non-zero.
    run.env = {{"ASAN_OPTIONS", "detect_leaks=1"}};
    run.timeoutSeconds = 60.0 * levels;
    int seen = 0;
    long earlyPeakKb = 0;
    run.onLine = [&](const std::string& line, pid_t pid) {
        if (line.rfind("level=", 0) == 0 && ++seen == early) earlyPeakKb = ResidentKb(pid).second;
        return true;
    };
    GameResult r = RunGame(run);
    ASSERT_FALSE(r.timedOut) << "hung after " << seen << " levels";
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 8000 ? r.err.size() - 8000 : 0);
    EXPECT_EQ(seen, levels);
    EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("LeakSanitizer")));

    std::printf("soak: %d levels in %.1f s, peak RSS %ld kB at level %d, %ld kB at level %d\n",
                levels, r.seconds, earlyPeakKb, early, r.peakRssKb, levels);
    RecordProperty("peak_rss_kb_early", static_cast<int>(earlyPeakKb));
    RecordProperty("peak_rss_kb_end", static_cast<int>(r.peakRssKb));
    RecordProperty("seconds", static_cast<int>(r.seconds));
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine grows by design; elsewhere the peak must stay where the
    // first levels put it (every map and fighter has been loaded by then).
    if (levels > early && earlyPeakKb > 0) {
        EXPECT_LE(r.peakRssKb, earlyPeakKb + std::max(16L * 1024, earlyPeakKb / 8))
            << "memory grew from level " << early << " to " << levels;
    }
#endif
}

}  // namespace
}  // namespace reliability
