// The binary's screenshots of the showcase and the game scene, checked at points found by
// laying the same scene out in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/render/backend.h"
#include "platform/render/camera.h"
#include "platform/render/png.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "test_support.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct ProcessResult {
    int code = -1;
    std::string output;
};

/// Runs the game binary with `args` (and `env` before it), capturing what it prints.
ProcessResult Binary(const std::string& args, const std::string& env = "") {
    ProcessResult r;
    std::string cmd = env + " '" + std::getenv("PJ_BINARY") + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.output.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* bin = std::getenv("PJ_BINARY");
        ASSERT_TRUE(bin && std::filesystem::exists(bin)) << "PJ_BINARY names no built game binary";
        dir = testing_support::TempDir("shot");
    }
    /// Takes a screenshot of `scene` after `frames` frames and loads it.
    void Shoot(const std::string& scene, int frames) {
        std::string png = dir + "/shot.png";
        ProcessResult r = Binary("--scene " + scene + " --frames " + std::to_string(frames) +
                                 " --screenshot '" + png + "' --data-dir '" + dir + "'");
        ASSERT_EQ(r.code, 0) << r.output;
        std::string error;
        ASSERT_TRUE(engine::LoadPng(png, width, height, pixels, error)) << error;
    }
    /// The same scene laid out in-process for a view of the screenshot's size.
    void LayOut(const std::string& path) {
        engine::log::SetCapture(true);  // the game's own components are unknown here
        engine::log::SetQuiet(true);
        engine::device::SetScreenSize(width, height);
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        scene = std::make_unique<engine::Scene>();
        engine::InstallRenderer(*scene, nullBackend);
        ASSERT_TRUE(engine::LoadScene(*scene, path));
        scene->Frame(1.0 / 60.0);
        engine::log::TakeCaptured();
        engine::log::SetCapture(false);
        engine::log::SetQuiet(false);
    }
    void TearDown() override { scene.reset(); }

    Rgb At(glm::vec2 screen) const {
        int x = std::clamp(static_cast<int>(screen.x), 0, width - 1);
        int y = std::clamp(height - 1 - static_cast<int>(screen.y), 0, height - 1);
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    glm::vec2 WorldPoint(const char* name) {
        engine::SceneObject* o = scene->FindObject(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? glm::vec2(engine::Camera::main()->WorldToScreenPoint(o->transform().position()))
                 : glm::vec2(0.0f);
    }
    /// Screen rectangle of an interface element found by path from a root.
    engine::Rect Element(const char* root, const char* path) {
        engine::SceneObject* r = scene->FindObject(root);
        engine::SceneObject* o = r ? r->Find(path) : nullptr;
        EXPECT_NE(o, nullptr) << path;
        if (!o) return {};
        engine::Rect lr = engine::LocalRectOf(*o);
        glm::vec3 lo = o->transform().TransformPoint(glm::vec3(lr.min, 0));
        glm::vec3 hi = o->transform().TransformPoint(glm::vec3(lr.max(), 0));
        return {glm::vec2(lo), glm::vec2(hi - lo)};
    }
    static bool Near(Rgb c, Rgb want, int tol) {
        return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol &&
               std::abs(c.b - want.b) <= tol;
    }
    /// Share of a rectangle's pixels near a colour.
    double Share(const engine::Rect& r, Rgb want, int tol) const {
        int hit = 0, all = 0;
        for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max().y); ++y)
            for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max().x); ++x, ++all)
                hit += Near(At({x, y}), want, tol);
        return all ? static_cast<double>(hit) / all : 0.0;
    }

    std::string dir;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::unique_ptr<engine::Scene> scene;
    engine::NullBackend nullBackend;
};

TEST_F(Screenshot, ShowcaseObjectsTextAndFillsAreWhereTheSceneSays) {
    Shoot("Scenes/Showcase", 20);
    EXPECT_EQ(width, 576);
    EXPECT_EQ(height, 1248);
    LayOut("Scenes/Showcase");

    // Lit primitives keep their hue.
    Rgb box = At(WorldPoint("Box"));
    EXPECT_GT(box.r, 170);
    EXPECT_GT(box.r - box.g, 90) << box.r << "," << box.g << "," << box.b;
    Rgb blue = At(WorldPoint("RoundedBox"));
    EXPECT_GT(blue.b - blue.r, 90);
    Rgb water = At(WorldPoint("Water"));
    EXPECT_GT(water.b, 200);
    EXPECT_GT(water.b - water.r, 60);

    // Navy letters fill part of the title's box, and none of the space beside the gauge.
    const Rgb navy{0x1B, 0x2A, 0x4A};
    EXPECT_GT(Share(Element("Canvas", "Panel/Title"), navy, 40), 0.12);
    engine::Rect body = Element("Canvas", "Panel/Body");
    EXPECT_GT(Share(body, navy, 60), 0.04);

    // The gauge is green up to 60% of its length, grey after.
    engine::Rect g = Element("Canvas", "Panel/Gauge/Fill");
    const Rgb green{0x3D, 0xDC, 0x84}, grey{0xE4, 0xE9, 0xF1};
    float y = g.center().y, edge = g.min.x + 0.6f * g.size.x;
    EXPECT_TRUE(Near(At({g.min.x + 0.15f * g.size.x, y}), green, 6));
    EXPECT_TRUE(Near(At({edge - 3, y}), green, 6));
    EXPECT_TRUE(Near(At({edge + 3, y}), grey, 6));
    EXPECT_TRUE(Near(At({g.min.x + 0.9f * g.size.x, y}), grey, 6));

    // The radial fill runs clockwise from the top for 70% of the turn.
    engine::Rect rad = Element("Canvas", "Panel/Radial");
    glm::vec2 c = rad.center();
    float ring = rad.size.x * 0.42f;
    auto onRing = [&](float clockwiseDegrees) {
        float a = glm::radians(clockwiseDegrees);
        return At(c + ring * glm::vec2(std::sin(a), std::cos(a)));
    };
    const Rgb gold{0xFF, 0xC8, 0x3D};
    EXPECT_TRUE(Near(onRing(45), gold, 8));
    EXPECT_TRUE(Near(onRing(200), gold, 8));
    EXPECT_TRUE(Near(onRing(290), grey, 8));

    // The button and the switch show their colours.
    engine::Rect button = Element("Canvas", "Panel/PlayButton");
    EXPECT_TRUE(Near(At({button.min.x + 0.1f * button.size.x, button.center().y}), green, 6));
    engine::Rect toggle = Element("Canvas", "Panel/Toggle");
    EXPECT_TRUE(
        Near(At({toggle.min.x + 0.2f * toggle.size.x, toggle.center().y}), {0xFF, 0xD2, 0x3F}, 6));
}

TEST_F(Screenshot, TheGameSceneShowsItsTitle) {
    Shoot("Scenes/Game", 5);
    LayOut("Scenes/Game");
    engine::Rect title = Element("Canvas", "MenuHome/Title");
    EXPECT_GT(Share(title, {255, 255, 255}, 8), 0.08) << "white letters";
    EXPECT_GT(Share(title, {0x1B, 0x2A, 0x4A}, 40), 0.03) << "their navy outline";
}

TEST(GameBinary, NoVideoMeansAClearMessageAndExitCodeOne) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_TRUE(bin && std::filesystem::exists(bin)) << "PJ_BINARY names no built game binary";
    std::string dir = testing_support::TempDir("novideo");
    ProcessResult r =
        Binary("--frames 1 --data-dir '" + dir + "'", "SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("popjoust: cannot start the video system"), std::string::npos)
        << r.output;
    // Headless runs need no window at all.
    EXPECT_EQ(
        Binary("--headless --frames 3 --data-dir '" + dir + "'", "SDL_VIDEODRIVER=no-such-driver")
            .code,
        0);
}

}  // namespace
