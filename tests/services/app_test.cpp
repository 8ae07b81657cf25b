// Runs the real binary: launches are counted across processes, and the game scene starts its
// music through the services.
#include <cstdio>
#include <filesystem>

#include "core/music_starter.h"
#include "services_fixture.h"

namespace {
// Returns the standard output of one run and sets status to what pclose reports, or to -1 when the
// process could not be started. Error output is discarded so that it cannot mix with the JSON
// parsed by the caller. PJ_BINARY names the program; without it popjoust is looked up on the path.
std::string RunApp(const std::string& args, int& status) {
    const char* bin = std::getenv("PJ_BINARY");
    std::string cmd = std::string(bin ? bin : "popjoust") + " " + args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    // Reads until the pipe is at its end before closing it, since a child with much to print would
    // otherwise block on a full pipe or be cut off.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    status = pclose(p);
    return out;
}
}  // namespace

TEST(AppRuns, LaunchCountAndFirstLaunchTimePersistAcrossProcesses) {
    ASSERT_NE(std::getenv("PJ_BINARY"), nullptr);
    std::string dir = testing_support::TempDir("launches");
    const std::string common = "--headless --frames 3 --data-dir " + dir;
    int status = 0;
    RunApp(common, status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir + "/prefs.db")) << "a run leaves its preference store";
    // Printing the preferences does not count as a launch: this run sits between the two game
    // runs, yet the count goes from 1 to 2.
    std::string first = RunApp("--print-prefs --data-dir " + dir, status);
    ASSERT_EQ(status, 0);
    auto a = engine::Json::parse(first);
    RunApp(common, status);
    ASSERT_EQ(status, 0);
    auto b = engine::Json::parse(RunApp("--print-prefs --data-dir " + dir, status));
    // The fallback of -1 makes a missing key fail, since it cannot be mistaken for a real count.
    EXPECT_EQ(a.value("NOVRA_PLAYER_LAUNCH_COUNT1", -1), 1);
    EXPECT_EQ(b.value("NOVRA_PLAYER_LAUNCH_COUNT1", -1), 2);
    ASSERT_TRUE(a.contains("TIMESTAMP1"));
    EXPECT_EQ(b["TIMESTAMP1"], a["TIMESTAMP1"]);
}

TEST_F(ServicesFixture, TheGameSceneStartsTheMusicLoopOnce) {
    ASSERT_TRUE(orlune::NovraBootstrapper::ExecuteNovraManager());
    ASSERT_TRUE(engine::LoadScene(*scene, "Scenes/Game"));
    Frames(2);
    hub = orlune::NovraManager::instance();
    ASSERT_NE(hub, nullptr);
    engine::AudioSource* m = hub->soundManager()->musicSource();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isPlaying());
    ASSERT_TRUE(m->clip);
    EXPECT_EQ(m->clip->path, "Sounds/Musics/Mu_Game_Main");
    EXPECT_GE(m->clip->length(), 30.0);
    // Taking the log also empties it, so the check after the next 60 frames sees only sounds
    // started since then. A loop that was restarted by hand would show up there as a new entry.
    int musicStarts = 0;
    for (auto& r : engine::audio::TakePlayLog())
        musicStarts += r.clip == "Sounds/Musics/Mu_Game_Main";
    EXPECT_EQ(musicStarts, 1);
    Frames(60);
    EXPECT_TRUE(engine::audio::TakePlayLog().empty());
}
