// A process killed outright (SIGKILL: no destructor, no save) keeps every committed frame.
#include <gmock/gmock.h>
#include <signal.h>

#include <cerrno>

#include "platform/scene/scene.h"
#include "prefs_fixture.h"

namespace prefs_test {
namespace {

namespace fs = std::filesystem;
using engine::Prefs;

constexpr int kKeysPerFrame = 20;

// Waits for a child that is meant to die by SIGKILL.
void ExpectKilled(pid_t pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

void ExpectNothingSetAside(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos);
}

TEST_F(PrefsTest, KilledRightAfterAFrameKeepsThatFrame) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Prefs p;
        p.Open(dir_);
        engine::Scene scene;
        p.InstallFrameCommit(scene);
        p.SetInt("LEVEL1", 12);
        p.SetFloat("VEHICLEUNLOCK1", 0.75f);
        p.SetString("PSEUDO1", "Zed");
        scene.Frame(1.0 / 60);
        p.SetInt("uncommitted", 1);
        raise(SIGKILL);
        _exit(0);
    }
    ExpectKilled(pid);
    // The commit lives only in the log: reopening must replay it.
    EXPECT_TRUE(fs::exists(File() + "-wal"));

    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_EQ(p.GetInt("LEVEL1"), 12);
    EXPECT_EQ(p.GetFloat("VEHICLEUNLOCK1"), 0.75f);
    EXPECT_EQ(p.GetString("PSEUDO1"), "Zed");
    EXPECT_FALSE(p.HasKey("uncommitted"));
    EXPECT_THAT(Logged("error"), testing::IsEmpty());
    ExpectNothingSetAside(dir_);
}

// The child commits frame after frame and reports each one; the parent kills it at some point
// in the middle of its work. Every reported frame must be there, whole.
TEST_F(PrefsTest, KilledAtAnyMomentKeepsWholeFrames) {
    for (int target : {1, 37, 300}) {
        SCOPED_TRACE(target);
        const std::string dir = CaseDir();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Prefs p;
            p.Open(dir);
            engine::Scene scene;
            p.InstallFrameCommit(scene);
            for (int frame = 1;; ++frame) {
                for (int k = 0; k < kKeysPerFrame; ++k)
                    p.SetInt(fmt::format("k{}", k), frame);
                p.SetString("text", std::string(static_cast<size_t>(frame % 500), 't'));
                scene.Frame(1.0 / 60);
                if (write(fds[1], &frame, sizeof frame) != sizeof frame) _exit(3);
            }
        }
        close(fds[1]);
        int acknowledged = 0, frame = 0;
        while (acknowledged < target && read(fds[0], &frame, sizeof frame) == sizeof frame)
            acknowledged = frame;
        kill(pid, SIGKILL);
        close(fds[0]);
        ExpectKilled(pid);
        ASSERT_EQ(acknowledged, target);

        Prefs p;
        ASSERT_TRUE(p.Open(dir));
        const int found = p.GetInt("k0", -1);
        EXPECT_GE(found, acknowledged);
        for (int k = 1; k < kKeysPerFrame; ++k)
            EXPECT_EQ(p.GetInt(fmt::format("k{}", k), -1), found) << "k" << k;
        EXPECT_EQ(p.GetString("text"), std::string(static_cast<size_t>(found % 500), 't'));
        EXPECT_THAT(Logged("error"), testing::IsEmpty());
        ExpectNothingSetAside(dir);
    }
}

}  // namespace
}  // namespace prefs_test
