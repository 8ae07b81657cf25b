#include "platform/render/shader_warmup.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_shaders.h"

namespace engine {

namespace {

/// Mesa's reading of a boolean variable.
bool WarmupEnvTrue(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return false;
    std::string s(v);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s == "1" || s == "true" || s == "yes" || s == "y";
}

/// A small side with the same power-of-two-ness as `n`: the driver's variants tell those apart,
/// not sizes, and the workers' targets stay a few bytes.
int WarmupSide(int n) {
    if (n <= 1) return 1;
    return (n & (n - 1)) == 0 ? 2 : 3;
}

/// One worker's share: passes of one of Prepare's frames.
struct WarmupShare {
    unsigned passes;
    size_t frame;
};

// The first frame's four programs, each a share, then the transparent states.
constexpr WarmupShare kFirstFrameShares[] = {{GlBackend::kOpaquePass, 0},
                                             {GlBackend::kEdgePass, 0},
                                             {GlBackend::kInterfacePass, 0},
                                             {GlBackend::kShadowPass, 0}};

constexpr unsigned FirstFramePasses() {
    unsigned all = 0;
    for (const WarmupShare share : kFirstFrameShares)
        all |= share.passes;
    return all;
}

}  // namespace

struct ShaderWarmup::Impl {
    std::string stampPath;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::thread launcher;
    std::mutex mutex;
    std::condition_variable changed;
    glm::ivec2 size{0, 0};
    bool sized = false, cancelled = false;
    bool driverStarted = false;
    unsigned firstFrameDone = 0;  // the passes of the first frame's shares drawn (or never)
    std::atomic<int> failed = 0;
    std::atomic<unsigned> compiled = 0;  // bit n: Prepare's frame n is in the cache (or never)

    void FirstFrameShareDone(unsigned passes) {
        std::lock_guard<std::mutex> lock(mutex);
        firstFrameDone |= passes;
        changed.notify_all();
    }

    /// Nothing more comes: whoever waits goes on (compiling what it meets itself).
    void GiveUp() {
        std::lock_guard<std::mutex> lock(mutex);
        driverStarted = true;
        firstFrameDone = ~0u;
        compiled = ~0u;
        changed.notify_all();
    }

    /// The view size once known; false when the warm-up was called off.
    bool AwaitSize(glm::ivec2& out) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return sized || cancelled; });
        out = size;
        return sized;
    }

    /// One worker: a context of its own drawing one share.
    void Draw(WarmupShare share) {
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                         EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = context != EGL_NO_CONTEXT
                                 ? eglCreatePbufferSurface(display, config, surfaceAttribs)
                                 : EGL_NO_SURFACE;
        bool done = false;
        if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)) {
            std::string error;
            std::unique_ptr<GlBackend> backend = GlBackend::Create(error, share.passes);
            glm::ivec2 view;
            if (!backend) {
                log::Warn("shader warm-up: {}", error);
            } else if (AwaitSize(view)) {
                backend->Isolate();
                backend->SetOutput(glm::ivec2(1), glm::ivec4(0, 0, view.x, view.y));
                backend->PrepareNow(share.passes, share.frame);
                glFinish();
                done = glGetError() == GL_NO_ERROR;
            }
            backend.reset();
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglReleaseThread();
        if (!done) ++failed;
    }

    /// A colour buffer like the window's (eight bits of red, green and blue, no alpha, no
    /// depth): the interface and edge passes' variants are made for the buffer's format.
    /// eglChooseConfig puts deeper colours first, so the sizes are matched here.
    bool ChooseConfig() {
        const EGLint attribs[] = {EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  0,
                                  EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES3_BIT,
                                  EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attribs, nullptr, 0, &count) || count < 1) return false;
        std::vector<EGLConfig> configs(static_cast<size_t>(count));
        eglChooseConfig(display, attribs, configs.data(), count, &count);
        for (EGLConfig c : configs) {
            EGLint size[5] = {};
            const EGLint which[5] = {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE,
                                     EGL_DEPTH_SIZE};
            for (int i = 0; i < 5; ++i)
                eglGetConfigAttrib(display, c, which[i], &size[i]);
            if (size[0] == 8 && size[1] == 8 && size[2] == 8 && size[3] == 0 && size[4] == 0) {
                config = c;
                return true;
            }
        }
        return false;
    }

    void Run() {
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                               nullptr);
        EGLint major = 0, minor = 0;
        const bool initialized =
            display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
        {
            std::lock_guard<std::mutex> lock(mutex);
            driverStarted = true;
            changed.notify_all();
        }
        if (!initialized || !ChooseConfig()) {
            GiveUp();
            if (display != EGL_NO_DISPLAY) eglTerminate(display);
            eglReleaseThread();
            return;
        }
        std::vector<std::thread> workers;
        for (const WarmupShare share : kFirstFrameShares)
            workers.emplace_back([this, share] {
                Draw(share);
                FirstFrameShareDone(share.passes);
            });
        for (std::thread& w : workers)
            w.join();
        // The transparent states after the first frame's, which they would slow down: the
        // window's backend draws them from its second frame on as each arrives.
        workers.clear();
        for (size_t frame = 1; frame < GlBackend::kPrepareFrames; ++frame)
            workers.emplace_back([this, frame] {
                Draw({GlBackend::kTransparentPass, frame});
                compiled |= 1u << frame;
            });
        for (std::thread& w : workers)
            w.join();
        eglTerminate(display);  // the cache's queued writes are on disk after it
        eglReleaseThread();
        if (failed == 0) std::ofstream(stampPath) << StampKey() << "\n";
    }
};

std::string ShaderWarmup::StampKey() {
    // FNV-1a over the programs' sources.
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const char* s) {
        for (; s && *s; ++s)
            h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
        h = (h ^ 0xFFu) * 1099511628211ull;
    };
    for (const char* src :
         {gl::kLitVertex, gl::kLitFragment, gl::kDepthVertex, gl::kDepthFragment, gl::kQuadVertex,
          gl::kQuadFragment, gl::kEdgeVertex, gl::kEdgeFragment, gl::kUiVertex, gl::kUiFragment})
        add(src);
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
    return key;
}

std::string ShaderWarmup::StampPath(const std::string& stampDir) {
    return stampDir + "/popjoust_warmup";
}

std::string ShaderWarmup::CacheDir() {
    auto set = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    if (const char* d = set("MESA_SHADER_CACHE_DIR")) return std::string(d) + "/mesa_shader_cache";
    if (const char* d = set("MESA_GLSL_CACHE_DIR")) return std::string(d) + "/mesa_shader_cache";
    if (const char* d = set("XDG_CACHE_HOME")) return std::string(d) + "/mesa_shader_cache";
    if (const char* d = set("HOME")) return std::string(d) + "/.cache/mesa_shader_cache";
    return "";
}

std::unique_ptr<ShaderWarmup> ShaderWarmup::Start(const std::string& stampDir) {
    if (WarmupEnvTrue("MESA_SHADER_CACHE_DISABLE") || WarmupEnvTrue("MESA_GLSL_CACHE_DISABLE"))
        return nullptr;
    // Without a cache that can be written (no home, a read-only one) the workers' code would
    // reach no one, and the window's backend would wait for them for nothing.
    if (stampDir.empty()) return nullptr;
    std::filesystem::path existing = stampDir;
    std::error_code ec;
    while (!std::filesystem::exists(existing, ec) && existing.has_parent_path() &&
           existing != existing.parent_path())
        existing = existing.parent_path();
    if (access(existing.c_str(), W_OK) != 0) return nullptr;
    std::string stamp;
    std::ifstream(StampPath(stampDir)) >> stamp;
    if (stamp == StampKey()) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->stampPath = StampPath(stampDir);
    Impl* i = impl.get();
    impl->launcher = std::thread([i] { i->Run(); });
    return std::unique_ptr<ShaderWarmup>(new ShaderWarmup(std::move(impl)));
}

ShaderWarmup::ShaderWarmup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ShaderWarmup::~ShaderWarmup() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->sized) impl_->cancelled = true;
        impl_->changed.notify_all();
    }
    if (impl_->launcher.joinable()) impl_->launcher.join();
}

void ShaderWarmup::SetViewSize(glm::ivec2 size) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->size = {WarmupSide(size.x), WarmupSide(size.y)};
    impl_->sized = true;
    impl_->changed.notify_all();
}

void ShaderWarmup::WaitForDriver() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->changed.wait(lock, [this] { return impl_->driverStarted; });
}

bool ShaderWarmup::Compiled(size_t frame) const {
    return (impl_->compiled.load() >> frame) & 1u;
}

void ShaderWarmup::WaitFirstFrame() {
    WaitPasses(FirstFramePasses());
}

void ShaderWarmup::WaitPasses(unsigned passes) {
    passes &= FirstFramePasses();  // a pass no share draws is not waited for
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->changed.wait(lock, [&] { return (impl_->firstFrameDone & passes) == passes; });
}

}  // namespace engine
