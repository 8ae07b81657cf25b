// The GLES backend in an offscreen window: pixels of small scenes built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/assets/asset_db.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/render/backend.h"
#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/render/shader_warmup.h"
#include "platform/render/texture.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/window/window.h"
#include "test_support.h"

namespace {

using engine::Material;
using engine::PrimitiveShape;

// Channels are read back as bytes from 0 to 255 but held as ints, so the tests can add and
// subtract them without wrapping, as in horizon.r - 40 or a sum of three channels.
struct Rgba {
    int r, g, b, a;
};

// One window serves the whole suite while each test gets a fresh scene with a camera. A test
// builds its objects, calls Draw to fill the pixel buffer and then samples it with At; the samples
// describe the last drawn frame until Draw runs again. What a test changes on the window or its
// backend outlives the test, so sizes are set anew in SetUp and callbacks are cleared by the tests
// that install them.
class GlScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // Ownership passes from the returned pointer to this static one, and TearDownTestSuite
        // deletes it.
        window_ = engine::Window::Open({}, error).release();
        ASSERT_NE(window_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        // Checked again for each test, because the assertion in SetUpTestSuite returns only from
        // that function and the next line would dereference null.
        ASSERT_NE(window_, nullptr);
        // An earlier test may have left another size; the fixed pixel coordinates used below count
        // on this one.
        window_->SetSize(400, 800);
        scene = std::make_unique<engine::Scene>();
        engine::InstallRenderer(*scene, window_->backend());
        auto* cam = scene->CreateObject("Camera");
        camera = cam->AddComponent<engine::Camera>();
        camera->fieldOfView = 60;
    }
    // The scene goes while the window, whose backend its renderer was installed with, is still
    // alive.
    void TearDown() override { scene.reset(); }

    static std::shared_ptr<Material> Unlit(glm::vec4 c) {
        auto m = std::make_shared<Material>();
        m->shading = engine::Shading::Unlit;
        m->color = c;
        // Only an alpha below 1 changes the blend mode, so {1, 0, 0, 1} stays among the opaque
        // items and {1, 0, 0, 0.5} goes to the transparent ones.
        if (c.a < 1) m->blend = engine::BlendMode::Transparent;
        return m;
    }
    // The size goes to the mesh filter and the transform keeps its scale. The object is returned
    // so that a test can still change its components, such as the shadow flag or the mesh.
    engine::SceneObject* Shape(PrimitiveShape shape, glm::vec3 pos, glm::vec3 size,
                               std::shared_ptr<Material> m) {
        auto* o = scene->CreateObject("Shape");
        o->transform().SetPosition(pos);
        auto* f = o->AddComponent<engine::MeshFilter>();
        f->shape = shape;
        f->size = size;
        o->AddComponent<engine::MeshRenderer>()->materials = {std::move(m)};
        return o;
    }
    /// A lit ground with a shadow, a transparent box and an interface panel: every pass.
    void LitSceneWithInterface() {
        camera->transform().SetPosition({0, 6, -6});
        camera->transform().SetEulerAngles({30, 0, 0});
        scene->CreateObject("Sun")->AddComponent<engine::Light>();
        Shape(PrimitiveShape::Plane, {0, 0, 0}, {40, 1, 40}, std::make_shared<Material>());
        Shape(PrimitiveShape::Box, {0, 1, 0}, {1, 1, 1}, Unlit({1, 0, 0, 0.5f}));
        auto* canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        auto* panel = scene->CreateObject("Panel", canvas);
        panel->AddComponent<engine::RectTransform>()->sizeDelta = {120, 60};
        panel->AddComponent<engine::Image>()->color = {0, 1, 0, 1};
    }
    /// Draws one frame and reads it back.
    void Draw() {
        // A fixed step of a sixtieth of a second, independent of the clock, so repeated draws of
        // an unchanged scene can be compared byte for byte.
        scene->Frame(1.0 / 60.0);
        // Sets the buffer together with its width and height, which At needs to find a pixel. A
        // failure here returns from Draw only, and the calling test goes on.
        ASSERT_TRUE(window_->backend().ReadPixels(pixels, width, height));
    }
    /// Pixel at game-view coordinates (origin bottom-left).
    Rgba At(float x, float y) const {
        glm::ivec4 v = window_->viewRect();
        // The rows of the buffer run from the top while game-view y runs from the bottom, hence
        // the flip. With height 800 and a view starting at 0, y 400 reads row 399 and y 795 reads
        // row 4.
        int px = v.x + static_cast<int>(x), py = height - 1 - (v.y + static_cast<int>(y));
        // An expectation and not an assertion, since a fatal assertion cannot return from a
        // function with a result. The clamp below then keeps the read inside the buffer after the
        // failure is noted.
        EXPECT_TRUE(px >= 0 && py >= 0 && px < width && py < height) << x << ", " << y;
        px = std::clamp(px, 0, width - 1);
        py = std::clamp(py, 0, height - 1);
        // Four bytes a pixel, rows packed without padding; the index is widened before it is
        // multiplied.
        const uint8_t* p = &pixels[(static_cast<size_t>(py) * width + px) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The weights 3, 6 and 1 add up to 10, so the result stays within 0 to 255: white gives 255,
    // pure red 765 / 10 = 76.
    static int Luma(Rgba c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

    static engine::Window* window_;
    std::unique_ptr<engine::Scene> scene;
    engine::Camera* camera = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};
engine::Window* GlScene::window_ = nullptr;

/// Sets (or, with null, removes) an environment variable for a scope.
class ScopedEnv {
  public:
    // The name is kept as a pointer and must outlive the object; the callers pass literals. The
    // old value is copied, because changing the variable may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Kept apart from the text, so that a variable set to nothing is restored as set and not
        // removed.
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back whatever was there at construction, even if the scope has changed the variable
    // again with plain setenv calls.
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(GlScene, UnlitColourAndSkyGradient) {
    // The box is one unit wide, five units ahead of a camera at the origin, so it covers the
    // middle of the view and leaves the column at x 20 to the sky.
    Shape(PrimitiveShape::Box, {0, 0, 5}, {1, 1, 1}, Unlit({1, 0, 0, 1}));
    Draw();
    Rgba c = At(200, 400);
    EXPECT_GE(c.r, 250);
    EXPECT_LE(c.g, 3);
    EXPECT_LE(c.b, 3);
    // Beside the box the view is level: the horizon colour; the top is bluer.
    engine::Environment env;
    Rgba horizon = At(20, 400), top = At(20, 795);
    EXPECT_NEAR(horizon.r, env.skyHorizonColor.r * 255, 3);
    EXPECT_NEAR(horizon.g, env.skyHorizonColor.g * 255, 3);
    // A gradient and not a flat colour: the top must have lost at least some forty steps of red
    // against the horizon, with blue near its full value.
    EXPECT_LT(top.r, horizon.r - 40);
    EXPECT_GE(top.b, 250);
}

TEST_F(GlScene, TheSkyStaysBehindEvenTheFarthestItems) {
    // Near the far plane (500) and past the middle of the depth range, with no fog to hide it.
    scene->CreateObject("Settings")->AddComponent<engine::RenderSettings>()->fog = false;
    // The front face lies at 479.5, inside the far plane. Were the sky to win the depth test
    // there, green would rise far above the limit of 3.
    Shape(PrimitiveShape::Box, {0, 0, 480}, {120, 120, 1}, Unlit({1, 0, 0, 1}));
    Draw();
    Rgba c = At(200, 400);
    EXPECT_GE(c.r, 250);
    EXPECT_LE(c.g, 3);
}

TEST_F(GlScene, APreparedBackendDrawsTheSameFrames) {
    // Prepare draws a frame of its own into the same targets, and a state of its own before
    // each of the next frames: nothing of them may show.
    LitSceneWithInterface();
    Draw();
    const std::vector<uint8_t> before = pixels;
    using B = engine::GlBackend;
    // The first round prepares without a callback and the second with one; both must leave the
    // frames as they were before.
    for (const bool awaited : {false, true}) {
        // Awaited part by part (a warm-up still compiling): every pass of the first frame is
        // waited for before it is drawn, the lit program's (the slowest to compile) last.
        std::vector<unsigned> asked;
        // Installed before Prepare and removed right after it, so the list holds just the passes
        // asked for in between, in their order.
        if (awaited) window_->backend().AwaitFirstStates([&](unsigned p) { asked.push_back(p); });
        window_->backend().Prepare();
        // The callback refers to a vector local to this round, and the backend outlives it.
        window_->backend().AwaitFirstStates(nullptr);
        // Six frames reach past the states that follow a Prepare. As the test of held states
        // shows, the first frame carries none and the next four carry one each, so the sixth is
        // plain again.
        for (int frame = 0; frame < 6; ++frame) {
            Draw();
            EXPECT_TRUE(pixels == before) << "awaited " << awaited << ", frame " << frame;
        }
        if (awaited) {
            // Comparing whole vectors fixes the order and also rejects a pass asked for twice.
            EXPECT_EQ(asked, (std::vector<unsigned>{B::kShadowPass, B::kEdgePass, B::kInterfacePass,
                                                    B::kOpaquePass}));
        }
    }
}

TEST_F(GlScene, PreparedOnAThreadOfItsOwnTheWindowTakesItsContextBack) {
    // Prepare draws on a thread holding the window's context; the next draw, resize or
    // present here waits for it and takes the context back, and the frames do not change.
    LitSceneWithInterface();
    Draw();
    const std::vector<uint8_t> before = pixels;
    struct Step {
        const char* first;  // what this thread does first after the hand-over
        std::function<void()> act;
    };
    // Each step is a different first use of the window after the hand-over. The drawing step does
    // nothing itself, since the Draw after it is then the first use; the resize keeps the same
    // size so that the frames stay comparable.
    const Step steps[] = {
        {"draws", [] {}},
        {"resizes", [] { window_->SetSize(400, 800); }},
        {"presents", [] { window_->Present(); }},
    };
    for (const Step& step : steps) {
        // Written on the other thread and read on this one. It and the thread id are locals
        // captured by reference, which works because the window waits for that thread before this
        // round ends.
        std::atomic<bool> prepared = false;
        std::thread::id preparer;
        window_->PrepareAside([&] {
            preparer = std::this_thread::get_id();
            window_->backend().Prepare();
            prepared = true;
        });
        step.act();
        // The first frame follows the hand-over, the second shows that nothing is left over from
        // it.
        for (int frame = 0; frame < 2; ++frame) {
            Draw();
            EXPECT_TRUE(pixels == before) << "first " << step.first << ", frame " << frame;
        }
        // True only if the window did wait for the whole function, as the flag is set after
        // Prepare returns.
        EXPECT_TRUE(prepared) << step.first;
        // Without this the test would also pass if the function had simply run on the calling
        // thread.
        EXPECT_NE(preparer, std::this_thread::get_id()) << step.first;
    }
}

TEST_F(GlScene, HeldTransparentStatesWaitForTheirTurnAndComeLastToFirst) {
    Shape(PrimitiveShape::Box, {0, 0, 5}, {1, 1, 1}, std::make_shared<Material>());
    Draw();
    const std::vector<uint8_t> before = pixels;
    std::vector<size_t> asked;
    bool ready = false;
    window_->backend().Prepare();
    // Called with the number of the state that is next; its answer says whether that state may be
    // drawn now. False leaves the state waiting, and the same number comes back with the next
    // frame.
    window_->backend().HoldLaterStates([&](size_t frame) {
        asked.push_back(frame);
        return ready;
    });
    Draw();  // the first frame after Prepare carries none
    EXPECT_TRUE(asked.empty());
    Draw();
    Draw();
    EXPECT_EQ(asked, (std::vector<size_t>{4, 4})) << "a held state is asked for again";
    ready = true;
    // Four of these frames take the states 4, 3, 2 and 1; the last two ask for nothing, which the
    // list below confirms by ending at 1.
    for (int frame = 0; frame < 6; ++frame) {
        Draw();
        EXPECT_TRUE(pixels == before) << "frame " << frame;
    }
    EXPECT_EQ(asked, (std::vector<size_t>{4, 4, 4, 3, 2, 1}));
    // The callback refers to locals of this test while the backend lives on with the shared
    // window.
    window_->backend().HoldLaterStates(nullptr);
}

TEST_F(GlScene, AWarmUpBesideTheWindowLeavesItsFramesAndTexturesAlone) {
    // The workers' backends draw the same shared textures (the white one, the particle dot)
    // in their own contexts: the window's uploads and pixels must not notice.
    const std::string cache = testing_support::TempDir("warm-cache");
    const std::string stamps = testing_support::TempDir("warm-stamp");
    // Set before the warm-up starts, so that the workers compile into an empty directory of the
    // test's own and leave the user's cache alone.
    ScopedEnv cacheDir("MESA_SHADER_CACHE_DIR", cache.c_str());
    LitSceneWithInterface();
    Draw();
    const std::vector<uint8_t> before = pixels;
    // The identity of the shared white texture on the GPU. Had a worker uploaded it in its own
    // context and stored the result here, the id or the owner would differ afterwards.
    const uint32_t whiteId = engine::Texture::White()->gpu.id;
    void* const whiteOwner = engine::Texture::White()->gpu.owner;

    auto warmup = engine::ShaderWarmup::Start(stamps);
    ASSERT_TRUE(warmup);
    // The workers draw nothing until they know the view size; a warm-up dropped before this call
    // records no stamp.
    warmup->SetViewSize(window_->backend().viewSize());
    for (int frame = 0; frame < 3; ++frame) {  // while the workers draw
        Draw();
        EXPECT_TRUE(pixels == before) << "frame " << frame;
    }
    // A pass no first-frame share draws is not waited for (it would never come).
    warmup->WaitPasses(engine::GlBackend::kTransparentPass);
    warmup->WaitFirstFrame();
    // Must come before the stamp is read, since the record belongs to a warm-up that has run to
    // its end.
    warmup.reset();  // every worker done
    Draw();
    EXPECT_TRUE(pixels == before);
    EXPECT_EQ(engine::Texture::White()->gpu.id, whiteId);
    EXPECT_EQ(engine::Texture::White()->gpu.owner, whiteOwner);
    std::string stamp;
    // A missing file leaves the string as it was, so the comparison below also catches a stamp
    // that was never written.
    std::ifstream(engine::ShaderWarmup::StampPath(stamps)) >> stamp;
    EXPECT_EQ(stamp, engine::ShaderWarmup::StampKey()) << "a finished warm-up is recorded";
    EXPECT_FALSE(engine::ShaderWarmup::Start(stamps)) << "and not done again";
}

TEST(ShaderWarmup, RunsUnlessTheCacheIsOffOrItsStampNamesThesePrograms) {
    // Beside a window, as in the game (its driver stays loaded when the workers' display ends).
    std::string error;
    auto window = engine::Window::Open({}, error);
    ASSERT_TRUE(window) << error;
    const std::string stamps = testing_support::TempDir("warm-stamps");
    // Clears the variable for the test and restores the caller's value at the end, which covers
    // the plain setenv and unsetenv calls in the loop as well.
    ScopedEnv disabled("MESA_SHADER_CACHE_DISABLE", nullptr);
    struct Case {
        const char* what;
        std::string stamp;  // empty: no stamp file
        const char* disable;
        bool runs;
    };
    const Case cases[] = {
        {"no stamp yet", "", nullptr, true},
        {"a stamp of other programs", "0123456789abcdef", nullptr, true},
        {"a stamp of these programs", engine::ShaderWarmup::StampKey(), nullptr, false},
        {"the cache switched off", "", "true", false},
        {"the cache switched off (1)", "", "1", false},
    };
    EXPECT_FALSE(engine::ShaderWarmup::Start("")) << "no cache directory at all";
    for (const Case& c : cases) {
        // Each case starts without the stamp of the one before; removing a file that does not
        // exist is no error.
        std::filesystem::remove(engine::ShaderWarmup::StampPath(stamps));
        // The temporary stream closes at the end of the statement, so the stamp is on disk before
        // Start looks for it.
        if (!c.stamp.empty()) std::ofstream(engine::ShaderWarmup::StampPath(stamps)) << c.stamp;
        if (c.disable)
            setenv("MESA_SHADER_CACHE_DISABLE", c.disable, 1);
        else
            unsetenv("MESA_SHADER_CACHE_DISABLE");
        // A null result is how Start says that there is nothing to do; the reset further down
        // accepts it too.
        auto warmup = engine::ShaderWarmup::Start(stamps);
        EXPECT_EQ(warmup != nullptr, c.runs) << c.what;
        warmup.reset();  // called off before it knew the view: nothing was drawn
        if (c.runs) {
            std::string stamp;
            std::ifstream(engine::ShaderWarmup::StampPath(stamps)) >> stamp;
            EXPECT_EQ(stamp, c.stamp) << c.what << ": a warm-up called off records nothing";
        }
    }
}

TEST(ShaderWarmup, KeepsItsStampWhereMesaKeepsItsCache) {
    // Mesa's order: its own variable (the old name too), then XDG_CACHE_HOME, then the home.
    struct Case {
        const char *shaderDir, *glslDir, *xdg, *home;
        std::string dir;
    };
    // Each row takes away the sources that came before, down to none at all. The same folder name
    // is appended to whichever directory wins, and only the home directory gets .cache in between.
    const Case cases[] = {
        {"/c/s", "/c/g", "/x", "/h", "/c/s/mesa_shader_cache"},
        {nullptr, "/c/g", "/x", "/h", "/c/g/mesa_shader_cache"},
        {"", nullptr, "/x", "/h", "/x/mesa_shader_cache"},
        {nullptr, nullptr, nullptr, "/h", "/h/.cache/mesa_shader_cache"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // All four variables are set or removed for each row, so the machine's own environment
        // cannot decide the result. They are restored in reverse order at the end of each round.
        ScopedEnv shader("MESA_SHADER_CACHE_DIR", c.shaderDir),
            glsl("MESA_GLSL_CACHE_DIR", c.glslDir), xdg("XDG_CACHE_HOME", c.xdg),
            home("HOME", c.home);
        EXPECT_EQ(engine::ShaderWarmup::CacheDir(), c.dir);
    }
}

TEST_F(GlScene, ShadowsDarkenTheGroundBehindACaster) {
    // Six units up, six behind and tilted down by 45 degrees, the camera looks straight at the
    // origin.
    camera->transform().SetPosition({0, 6, -6});
    camera->transform().SetEulerAngles({45, 0, 0});
    auto* sun = scene->CreateObject("Sun");
    sun->transform().SetEulerAngles({60, 0, 0});
    sun->AddComponent<engine::Light>()->shadowStrength = 0.8f;
    auto white = std::make_shared<Material>();
    // With the ground casting nothing, the box is the one caster and the darkening can come from
    // nowhere else.
    Shape(PrimitiveShape::Plane, {0, 0, 0}, {40, 1, 40}, white)
        ->GetComponent<engine::MeshRenderer>()
        ->castShadows = false;
    Shape(PrimitiveShape::Box, {0, 2, 0}, {1, 1, 1}, white);
    Draw();
    // The sun points down and forward: the box's shadow falls 2 / tan(60) ahead of it.
    auto proj = camera->projection();
    // 2 / tan(60) is about 1.15. The sight line to that point passes below the box's underside, at
    // height 1.5, near z -0.63, just before the front face at -0.5, so the box does not hide its
    // shadow.
    glm::vec3 shade = proj.WorldToScreenPoint({0, 0, 2.0f / std::tan(glm::radians(60.0f))});
    // The same depth but 1.6 to the side, well clear of a shadow about half a unit to each side,
    // so the two samples differ in light and hardly in distance.
    glm::vec3 lit = proj.WorldToScreenPoint({1.6f, 0, 2.0f / std::tan(glm::radians(60.0f))});
    int inShadow = Luma(At(shade.x, shade.y)), inLight = Luma(At(lit.x, lit.y));
    EXPECT_LT(inShadow, inLight - 40) << inShadow << " vs " << inLight;
    // Soft, not black: the ambient light still shows.
    EXPECT_GT(inShadow, 90);
}

TEST_F(GlScene, TransparentSurfacesBlendOverOpaqueOnes) {
    Shape(PrimitiveShape::Box, {0, 0, 8}, {6, 6, 1}, Unlit({0, 0, 0, 1}));
    // Half of white over black gives 0.5 * 255, about 128. Blended with the sky instead, the
    // result would be brighter.
    Shape(PrimitiveShape::Box, {0, 0, 4}, {1, 1, 0.1f}, Unlit({1, 1, 1, 0.5f}));
    Draw();
    Rgba c = At(200, 400);
    EXPECT_NEAR(c.r, 128, 4);
    EXPECT_NEAR(c.g, 128, 4);
}

TEST_F(GlScene, MissingTexturesShowMagentaAndAreReportedOnce) {
    // Capture and quiet go on before the first load, which is where the report is made, and are
    // switched back before the checks.
    engine::log::SetCapture(true);
    engine::log::SetQuiet(true);
    // Reports are made once per name, so forget those of earlier tests or a repeated run would
    // count none.
    engine::ResetMissingReports();
    auto m = Unlit({1, 1, 1, 1});
    m->mainTexture = engine::LoadTextureOrPlaceholder("Sprites/NoSuchPicture");
    // A second load of the same name, which must add no second line to the log.
    engine::LoadTextureOrPlaceholder("Sprites/NoSuchPicture");
    Shape(PrimitiveShape::Box, {0, 0, 5}, {1, 1, 1}, m);
    Draw();
    auto logs = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    engine::log::SetQuiet(false);
    int mentions = 0;
    // Counts the lines with this name only; other messages from the same frame do not disturb the
    // test.
    for (const auto& l : logs)
        mentions += l.find("NoSuchPicture") != std::string::npos;
    EXPECT_EQ(mentions, 1);
    Rgba c = At(200, 400);
    EXPECT_GE(c.r, 250);
    EXPECT_LE(c.g, 3);
    EXPECT_GE(c.b, 250);
}

TEST_F(GlScene, APictureFromAFileIsDrawnAndKeepsOnlyItsFileBytesAfterTheUpload) {
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    auto tex = engine::LoadTextureOrPlaceholder("Sprites/Stripes");  // white, alpha in stripes
    ASSERT_FALSE(tex->isPlaceholder());
    // White leaves the picture's colours unchanged, and with alpha 1 the material is opaque, so
    // the sky does not show through the stripes.
    auto m = Unlit({1, 1, 1, 1});
    m->mainTexture = tex;
    Shape(PrimitiveShape::Box, {0, 0, 5}, {4, 4, 1}, m);
    // The upload happens with the draw, so the memory check has to come after it.
    Draw();
    Rgba c = At(200, 400);
    // White sums to 765, magenta to only 510 and a blank picture to less than 750 too, so one sum
    // tells them apart.
    EXPECT_GE(c.r + c.g + c.b, 3 * 250) << "the picture's white, not blank or magenta";
    const size_t pixelBytes = static_cast<size_t>(tex->width() * tex->height() * 4);
    // Four bytes a pixel is the unpacked size; staying under a quarter of it shows that the
    // unpacked copy was released.
    EXPECT_LT(tex->MemoryBytes(), pixelBytes / 4) << "the driver holds the pixels";
}

TEST_F(GlScene, InstancedCopiesKeepTheirOwnPlaceAndColour) {
    // One mesh, three materials that differ only in colour: one instanced draw.
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    std::shared_ptr<engine::Mesh> box;
    for (int i = 0; i < 3; ++i) {
        // The centres are at -1.2, 0 and 1.2, which leaves gaps of 0.2 between boxes one unit
        // wide.
        auto* o = Shape(PrimitiveShape::Box, {1.2f * (i - 1), 0, 5}, {1, 1, 1}, Unlit(colours[i]));
        auto* f = o->GetComponent<engine::MeshFilter>();
        // The mesh made for the first box is given to the others too, because copies must share
        // one mesh to join one instanced draw.
        if (!box) box = f->sharedMesh();
        f->SetMesh(box);
    }
    Draw();
    ASSERT_EQ(engine::RenderSystem::Of(*scene).lastFrame().cameras[0].opaqueRuns.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The centre is hidden inside the box, but its projection still falls on the front face:
        // for x 1.2 the direction is 1.2 / 5 = 0.24, and the face at 4.5 spans 0.7 / 4.5 to 1.7 /
        // 4.5, about 0.16 to 0.38.
        glm::vec3 p = camera->WorldToScreenPoint({1.2f * (i - 1), 0, 5});
        Rgba c = At(p.x, p.y);
        EXPECT_NEAR(c.r, 255 * colours[i].r, 3);
        EXPECT_NEAR(c.g, 255 * colours[i].g, 3);
        EXPECT_NEAR(c.b, 255 * colours[i].b, 3);
    }
}

TEST_F(GlScene, SubMeshesDrawnTogetherShowEveryPart) {
    // Cylinders seen from above: the side and the caps are sub-meshes of one look, drawn
    // as one range for the three copies together; the top cap shows at each centre and the
    // side below it.
    camera->transform().SetPosition({0, 4, 0});
    camera->transform().SetEulerAngles({40, 0, 0});
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    std::shared_ptr<engine::Mesh> cylinder;
    for (int i = 0; i < 3; ++i) {
        auto* o =
            Shape(PrimitiveShape::Cylinder, {1.5f * (i - 1), 0, 5}, {1, 2, 1}, Unlit(colours[i]));
        auto* f = o->GetComponent<engine::MeshFilter>();
        if (!cylinder) cylinder = f->sharedMesh();
        f->SetMesh(cylinder);
    }
    Draw();
    const auto& pass = engine::RenderSystem::Of(*scene).lastFrame().cameras[0];
    // Fatal, because the next line indexes the opaque items.
    ASSERT_EQ(pass.opaqueRuns.size(), 1u);
    ASSERT_EQ(pass.opaque[0].submeshCount, 2u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (float y : {1.0f, 0.0f}) {  // the top cap's centre, the side's near face
            // The cylinder reaches from y -1 to 1 with a radius of 0.5. The cap is sampled at its
            // centre, at depth 5, and the side halfway up at 4.55, just behind its nearest line at
            // 4.5.
            glm::vec3 p = camera->WorldToScreenPoint({1.5f * (i - 1), y, y > 0 ? 5.0f : 4.55f});
            Rgba c = At(p.x, p.y);
            EXPECT_NEAR(c.r, 255 * colours[i].r, 3) << y;
            EXPECT_NEAR(c.g, 255 * colours[i].g, 3) << y;
            EXPECT_NEAR(c.b, 255 * colours[i].b, 3) << y;
        }
    }
}

TEST_F(GlScene, SpriteRenderersDrawTheirPictureInTheWorld) {
    auto tex = std::make_shared<engine::Texture>(2, 2);
    for (size_t i = 0; i < 4; ++i) {
        // Within the four bytes of a pixel, offset 1 is green and offset 3 alpha. Red and blue are
        // not written and are expected to be zero.
        tex->pixels()[i * 4 + 1] = 200;  // green
        tex->pixels()[i * 4 + 3] = 255;
    }
    auto* o = scene->CreateObject("Eye");
    o->transform().SetPosition({0, 0, 3});
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    sr->sprite = engine::Sprite::Create(tex, {0, 0, 2, 2}, glm::vec2(0.5f), 2.0f);  // 1 unit
    Draw();
    Rgba c = At(200, 400);
    EXPECT_NEAR(c.g, 200, 3);
    EXPECT_LE(c.r, 3);
    // About one unit wide at three units: a third of the view height's half-width...
    glm::vec3 edge = camera->WorldToScreenPoint({0.6f, 0, 3});
    Rgba outside = At(edge.x, 400);
    EXPECT_GT(outside.r, 150) << "sky beyond the sprite";
}

TEST_F(GlScene, SpritesJoiningADrawKeepTheirBlendingOrderWhereTheyOverlap) {
    // Half-transparent sprites over black, back to front: red, green over it, a red one aside,
    // a red one over the green. The one aside joins the first draw past the green; the front
    // one, over the green, keeps its turn.
    Shape(PrimitiveShape::Box, {0, 0, 8}, {8, 8, 1}, Unlit({0, 0, 0, 1}));
    auto red = std::make_shared<engine::Texture>(2, 2),
         green = std::make_shared<engine::Texture>(2, 2);
    for (size_t i = 0; i < 4; ++i) {
        red->pixels()[i * 4] = green->pixels()[i * 4 + 1] = 255;
        red->pixels()[i * 4 + 3] = green->pixels()[i * 4 + 3] = 255;
    }
    // Two pixels at two pixels per unit make a sprite one unit wide, centred on its position; the
    // tint halves the alpha of the solid texture.
    auto sprite = [&](const std::shared_ptr<engine::Texture>& t, glm::vec3 at) {
        auto* o = scene->CreateObject("Sprite");
        o->transform().SetPosition(at);
        auto* sr = o->AddComponent<engine::SpriteRenderer>();
        sr->sprite = engine::Sprite::Create(t, {0, 0, 2, 2}, glm::vec2(0.5f), 2.0f);
        sr->color = {1, 1, 1, 0.5f};
    };
    sprite(red, {0, 0, 6});
    sprite(green, {0, 0, 5});
    // The quad spans y -2 to -1 at depth 4.5 and so touches none of the others on screen. That is
    // why it may be drawn earlier, with the first red one, without changing any pixel.
    sprite(red, {0, -1.5f, 4.5f});
    sprite(red, {0, 0, 4});
    Draw();
    const auto& t = engine::RenderSystem::Of(*scene).lastFrame().cameras[0].transparent;
    // Four sprites in three draws. If the front red one had joined the first draw as well, there
    // would be two and the centre would come out greener.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].quadCount, 2u);
    // Red, then green, then red, each at half: (0.625, 0.25, 0).
    Rgba c = At(200, 400);
    // Step by step over black: red gives (0.5, 0, 0), green over it (0.25, 0.5, 0), red again
    // (0.625, 0.25, 0), which times 255 is about 159 and 64.
    EXPECT_NEAR(c.r, 159, 4);
    EXPECT_NEAR(c.g, 64, 4);
    EXPECT_LE(c.b, 3);
    glm::vec3 aside = camera->WorldToScreenPoint({0, -1.5f, 4.5f});
    Rgba a = At(aside.x, aside.y);
    EXPECT_NEAR(a.r, 128, 4);
    EXPECT_LE(a.g, 3);
}

TEST_F(GlScene, MinifiedTexturesShowTheAverageOfTheirPixels) {
    // Checks of 4 x 4 pixels drawn about a sixth of their size: the mip levels average them to
    // an even grey, where the picture itself would show black and white specks.
    const int n = 64;
    auto tex = std::make_shared<engine::Texture>(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &tex->pixels()[static_cast<size_t>(y * n + x) * 4];
            // Integer division numbers the checks, and the parity of the sum alternates them:
            // pixel (5, 2) is in check 1 + 0 and white, pixel (5, 6) in check 1 + 1 and black.
            p[0] = p[1] = p[2] = (x / 4 + y / 4) % 2 ? 255 : 0;
            p[3] = 255;
        }
    auto* o = scene->CreateObject("Checks");
    o->transform().SetPosition({0, 0, 3});
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    // The last argument is pixels per unit: 64 / 0.05 = 1280, so the whole picture is 0.05 units
    // wide.
    sr->sprite = engine::Sprite::Create(tex, {0, 0, n, n}, glm::vec2(0.5f), n / 0.05f);
    Draw();
    glm::vec3 centre = camera->WorldToScreenPoint({0, 0, 3});
    int lo = 255, hi = 0;
    // Seven by seven pixels around the centre stay inside the sprite, which is about eleven pixels
    // wide on screen. The extremes are kept because an average would hide specks.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int l = Luma(At(centre.x + static_cast<float>(dx), centre.y + static_cast<float>(dy)));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    // The limits lie 48 steps to either side of 128, the middle between black and white.
    EXPECT_GE(lo, 80);
    EXPECT_LE(hi, 176);
}

// What the origin number means depends on the method: 0 is left or bottom and 1 right or top for
// the straight fills, while the radial cases use 2 for the top. Both points count from the bottom
// left, as At does.
struct FillCase {
    const char* what;
    engine::FillMethod method;
    int origin;
    bool clockwise;
    glm::vec2 shown, hidden;  // fractions of the 400 x 800 view
};

TEST_F(GlScene, InterfaceDrawsOnTopWithItsFill) {
    using engine::FillMethod;
    const FillCase cases[] = {
        {"horizontal from the left", FillMethod::Horizontal, 0, true, {0.1f, 0.5f}, {0.5f, 0.5f}},
        {"horizontal from the right", FillMethod::Horizontal, 1, true, {0.9f, 0.5f}, {0.5f, 0.5f}},
        {"vertical from the bottom", FillMethod::Vertical, 0, true, {0.5f, 0.1f}, {0.5f, 0.5f}},
        {"vertical from the top", FillMethod::Vertical, 1, true, {0.5f, 0.9f}, {0.5f, 0.5f}},
        // A quarter turn from the top: clockwise shows the upper right, the other way the upper
        // left.
        {"radial clockwise", FillMethod::Radial360, 2, true, {0.6f, 0.8f}, {0.4f, 0.8f}},
        {"radial anticlockwise", FillMethod::Radial360, 2, false, {0.4f, 0.8f}, {0.6f, 0.8f}},
    };
    // A blue wall behind everything: where the green image is not filled, blue must show.
    Shape(PrimitiveShape::Box, {0, 0, 5}, {10, 10, 1}, Unlit({0, 0, 1, 1}));
    auto* canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* bar = scene->CreateObject("Bar", canvas);
    auto* rt = bar->AddComponent<engine::RectTransform>();
    // Anchors at opposite corners and no extra size stretch the image over the whole canvas.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    auto* img = bar->AddComponent<engine::Image>();
    img->color = {0, 1, 0, 1};
    // A quarter, so a straight fill ends at 0.25 from its origin: 0.1 is inside it and 0.5
    // outside.
    img->fillAmount = 0.25f;
    // One image serves the cases in turn, so a fill left over from the previous frame would also
    // fail here.
    for (const FillCase& c : cases) {
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        Draw();
        Rgba in = At(c.shown.x * 400, c.shown.y * 800),
             out = At(c.hidden.x * 400, c.hidden.y * 800);
        EXPECT_GE(in.g, 250) << c.what;
        EXPECT_LE(in.b, 3) << c.what;
        EXPECT_GE(out.b, 250) << c.what << ": the world shows past the fill";
        EXPECT_LE(out.g, 3) << c.what;
    }
}

TEST_F(GlScene, TextAndPicturesDrawTogether) {
    // Text pages and pictures are sampled from units of their own: either may come first.
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    auto font = engine::AssetDb::Get().Load<engine::Font>("Fonts/Quicksand-Bold");
    ASSERT_TRUE(font && font->valid());
    for (const bool textFirst : {false, true}) {
        // Replacing the scene destroys the old one with the fixture's camera, so that pointer must
        // not be used from here on; the loop adds a camera of its own and takes its sample points
        // from the view rectangle.
        scene = std::make_unique<engine::Scene>();
        engine::InstallRenderer(*scene, window_->backend());
        scene->CreateObject("Camera")->AddComponent<engine::Camera>();
        Shape(PrimitiveShape::Box, {0, 0, 5}, {10, 10, 1}, Unlit({0, 0, 0, 1}));
        auto* canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        auto add = [&](bool text) {
            auto* o = scene->CreateObject(text ? "Label" : "Panel", canvas);
            auto* rt = o->AddComponent<engine::RectTransform>();
            if (text) {
                rt->anchorMin = {0, 0};
                rt->anchorMax = {1, 1};
                rt->sizeDelta = {0, 0};
                auto* t = o->AddComponent<engine::Text>();
                t->font = font;
                // Large enough for the single stem of the letter to cover the centre of the view
                // with solid colour.
                t->fontSize = 600;
                t->text = "I";
                t->color = {0, 1, 0, 1};
            } else {
                // Both anchors at one point give a panel of fixed size centred a tenth of the way
                // in, away from the letter.
                rt->anchorMin = rt->anchorMax = {0.1f, 0.1f};
                rt->sizeDelta = {60, 60};
                o->AddComponent<engine::Image>()->color = {0, 0, 1, 1};
            }
        };
        // The two calls differ only in the order of creation: with textFirst the label comes
        // before the panel, otherwise after it.
        add(textFirst);
        add(!textFirst);
        Draw();
        const glm::vec2 view(window_->viewRect().z, window_->viewRect().w);
        Rgba stem = At(view.x * 0.5f, view.y * 0.5f), panel = At(view.x * 0.1f, view.y * 0.1f),
             beside = At(view.x * 0.8f, view.y * 0.8f);
        EXPECT_GE(stem.g, 250) << "text first: " << textFirst;
        EXPECT_LE(stem.r + stem.b, 6) << "text first: " << textFirst;
        EXPECT_GE(panel.b, 250) << "text first: " << textFirst;
        EXPECT_LE(panel.r + panel.g, 6) << "text first: " << textFirst;
        // This point lies on neither, so only the black box may show; it catches a glyph or panel
        // spread over the wrong area.
        EXPECT_LE(beside.r + beside.g + beside.b, 20) << "text first: " << textFirst;
    }
}

TEST(GlShaders, ACompileFailureNamesTheShaderAndGivesItsLog) {
    std::string error;
    // Compiling needs a GL context, and opening a window provides one.
    auto w = engine::Window::Open({}, error);
    ASSERT_TRUE(w) << error;
    unsigned prog = 0;
    // The fragment shader uses a name it never declares, while the vertex shader is the one that
    // compiles in the last check, so the failure has to be reported for the fragment stage.
    EXPECT_FALSE(engine::GlBackend::CompileProgram(
        "broken", engine::gl::kQuadVertex,
        "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = nope; }\n", prog,
        error));
    EXPECT_NE(error.find("shader 'broken' (fragment)"), std::string::npos) << error;
    EXPECT_NE(error.find("nope"), std::string::npos) << "the compiler's log: " << error;
    EXPECT_TRUE(engine::GlBackend::CompileProgram("quad", engine::gl::kQuadVertex,
                                                  engine::gl::kQuadFragment, prog, error));
}

TEST(WindowView, KeepsThePhoneAspectWithBars) {
    // About 0.464, width over height.
    const float phone = 1248.0f / 2688.0f;
    // The view is x, y, width, height. For 1000 x 1000 the width is 1000 * 0.464 = 464 and the
    // bars (1000 - 464) / 2 = 268; for 400 x 2000 the height is 400 / 0.464 = 862 and the bars
    // 569. Even an empty drawable gives a view of 1 x 1, so later divisions by its size have
    // something to divide by.
    struct Case {
        glm::ivec2 drawable;
        glm::ivec4 view;
    } cases[] = {
        {{1248, 2688}, {0, 0, 1248, 2688}},
        {{576, 1248}, {0, 0, 576, 1248}},     // within the tolerance: no bars
        {{1000, 1000}, {268, 0, 464, 1000}},  // too wide: bars left and right
        {{400, 2000}, {0, 569, 400, 862}},    // too tall: bars above and below
        {{1, 1}, {0, 0, 1, 1}},
        {{0, 0}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        glm::ivec4 v = engine::Window::FitView(c.drawable, phone);
        EXPECT_EQ(v, c.view) << c.drawable.x << "x" << c.drawable.y;
    }
}

TEST_F(GlScene, AnyWindowSizeKeepsTheInterfaceInsideTheView) {
    auto* canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* panel = scene->CreateObject("Panel", canvas);
    auto* rt = panel->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0};
    rt->pivot = {0.5f, 0};
    // Stretched between the left and right anchors, the panel is 96 units narrower than the
    // canvas, 48 on each side. It starts 48 above the bottom and is 1000 high, so it fits only if
    // the canvas scales with the view.
    rt->sizeDelta = {-96, 1000};
    rt->anchoredPosition = {0, 48};
    panel->AddComponent<engine::Image>()->shape = engine::ImageShape::RoundedRectangle;
    // From a single pixel through very wide and very tall windows to one near the phone's aspect.
    // The window keeps the last size, which the next SetUp replaces.
    for (glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(37, 20), glm::ivec2(2000, 300),
                            glm::ivec2(300, 2000), glm::ivec2(576, 1248)}) {
        window_->SetSize(size.x, size.y);
        glm::ivec4 v = window_->viewRect();
        glm::ivec2 d = window_->drawableSize();
        EXPECT_GE(v.x, 0);
        EXPECT_GE(v.y, 0);
        EXPECT_LE(v.x + v.z, d.x);
        EXPECT_LE(v.y + v.w, d.y);
        // The game is told the size of the view and not of the window, so the bars do not count as
        // screen.
        EXPECT_EQ(engine::device::ScreenWidth(), v.z);
        EXPECT_EQ(engine::device::ScreenHeight(), v.w);
        Draw();
        // Taken after Draw, so that the corners reflect the layout for the new size. They are in
        // view pixels, and the 0.01 allows for rounding in the scale.
        glm::vec3 lo = panel->transform().TransformPoint(glm::vec3(rt->rect().min, 0));
        glm::vec3 hi = panel->transform().TransformPoint(glm::vec3(rt->rect().max(), 0));
        EXPECT_GE(lo.x, -0.01f);
        EXPECT_GE(lo.y, -0.01f);
        EXPECT_LE(hi.x, static_cast<float>(v.z) + 0.01f);
        EXPECT_LE(hi.y, static_cast<float>(v.w) + 0.01f);
        // The pixels read back cover the whole drawable, bars included, which is why At adds the
        // view's offset.
        EXPECT_EQ(width, d.x);
    }
}

}  // namespace
