// GLES 3.0 backend. Implements: mesh and texture upload (lazy, re-uploaded on change),
// a directional shadow map with soft PCF, the sky gradient, lit/unlit/transparent meshes,
// world-space quads (sprites, particles), the interface pass, the scene drawn off screen and
// smoothed along its edges into the window's game view, and read-back for screenshots.
// Meshes are drawn instanced: every copy of a sub-mesh in a run of a recorded list is one call.
#include "platform/render/gl_backend.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/log/log.h"
#include "platform/render/gl_shaders.h"

namespace engine {

namespace {

// Normalised depth of the sky quad: just in front of the far plane, so it passes the depth test
// wherever the opaque items left the cleared depth.
constexpr float kSkyDepth = 0.99999f;

// The GL objects of one mesh. A zero vao marks the slot as free: ProcessReleases tests it before
// deleting and resets the whole struct afterwards.
struct MeshGpu {
    GLuint vao = 0, vbo = 0, ibo = 0;
};

// The lit program and its uniform locations. The locations mean something only when id is not 0,
// since Create looks them up only if an opaque or transparent pass was asked for; DrawCamera tests
// id before using them.
struct LitProgram {
    GLuint id = 0;
    GLint viewProj, uvTransform, texture, shading, glossiness, shininess, eye, lightDir, lightColor,
        ambientSky, ambientGround, shadowOn, shadowSoft, lightViewProj, shadowMap, shadowStrength,
        shadowTexel, shadowBias, normalOffset, fogOn, fogColor, fogRange;
};

/// A one-texel text page, sampled like the font's pages: the interface's text unit when a frame
/// has no text.
const std::shared_ptr<Texture>& EmptyTextPage() {
    // A function-local static, built at the first call and kept until exit, so the raw pointer to
    // it in PrepareFrames' draw lists stays valid.
    static const std::shared_ptr<Texture> t = [] {
        auto page = std::make_shared<Texture>(1, 1, TextureFormat::R8);
        page->mipmaps = false;
        page->wrap = TextureWrap::Clamp;
        return page;
    }();
    return t;
}

// Gives -1 for a uniform the linker dropped. GL ignores a write to location -1, so callers need no
// test.
GLint Loc(GLuint p, const char* n) {
    return glGetUniformLocation(p, n);
}

// Compiles one stage. On success the caller owns the shader in `out`; on failure `out` is left
// alone, the shader is deleted and `log` holds the driver's message.
bool Compile(GLenum type, const char* src, GLuint& out, std::string& log) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The reported length counts the terminating zero and may be 0 when the driver has nothing
        // to say; a minimum of 1 keeps the buffer non-empty. Going through c_str() then cuts the
        // text at its first zero.
        std::string l(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, l.data());
        log = l.c_str();
        glDeleteShader(s);
        return false;
    }
    out = s;
    return true;
}

}  // namespace

// Compiles both stages and links them. On success the caller owns `program`; on any failure it is
// unchanged, nothing is left allocated in GL, and `error` names the shader and the stage that
// failed.
bool GlBackend::CompileProgram(const std::string& name, const char* vertex, const char* fragment,
                               unsigned& program, std::string& error) {
    GLuint vs = 0, fs = 0;
    std::string log;
    if (!Compile(GL_VERTEX_SHADER, vertex, vs, log)) {
        error = "shader '" + name + "' (vertex) failed to compile:\n" + log;
        return false;
    }
    if (!Compile(GL_FRAGMENT_SHADER, fragment, fs, log)) {
        // No program holds the vertex shader yet, so it has to be freed here by hand.
        glDeleteShader(vs);
        error = "shader '" + name + "' (fragment) failed to compile:\n" + log;
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion and go away with the program, so this is right
    // whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string l(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p, len, nullptr, l.data());
        glDeleteProgram(p);
        error = "shader '" + name + "' failed to link:\n" + std::string(l.c_str());
        return false;
    }
    program = p;
    return true;
}

// Everything the backend owns: programs, GL object tables, targets and the state that steers a
// frame. The GL names belong to one context, so these methods need that context current.
struct GlBackend::Impl {
    LitProgram lit;
    GLuint depthProg = 0, quadProg = 0, uiProg = 0, edgeProg = 0;
    GLint depthViewProj = -1;
    GLint edgeScene = -1, edgeTexel = -1, edgeOrigin = -1;
    GLint quadViewProj = -1, quadTex = -1, quadEye = -1, quadFogOn = -1, quadFogColor = -1,
          quadFogRange = -1;
    GLint uiView = -1, uiTex = -1, uiGlyphs = -1;

    // Ids start at 1 so that 0 can mean "not uploaded". The tables never shrink: a released entry
    // is zeroed and its id kept for reuse, which leaves the ids held by other resources valid.
    std::vector<MeshGpu> meshes;   // slot id - 1
    std::vector<GLuint> textures;  // slot id - 1
    // These hold ids, not indices: the entry for id 3 is element 2.
    std::vector<uint32_t> freeMeshes, freeTextures;

    GLuint emptyVao = 0;
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    // How many quads the index buffer covers. It only grows, because the index pattern is the same
    // for every batch of quads.
    size_t quadIndexQuads = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    // A camera pass's instances (casters, opaque runs, transparent meshes).
    struct Instance {
        glm::mat4 model;
        glm::vec4 color;
        glm::vec4 emission;
    };
    // Refilled for each camera pass by UploadInstances. The order of its entries is a contract
    // with DrawCamera, which finds its instances by counting.
    GLuint instanceVbo = 0;
    std::vector<Instance> instances;
    // The sky is a quad just inside the far plane drawn by the lit program after the opaque
    // items, in their pipeline state: no program or driver variant of its own, and only the
    // pixels nothing covers are shaded.
    engine::Mesh skyQuad;

    GLuint shadowFbo = 0, shadowTex = 0;
    // Side of the square shadow map in texels, compared by EnsureShadowMap to decide whether to
    // rebuild it.
    int shadowSize = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    glm::ivec2 targetSize{0, 0};

    // The whole window in pixels; `view` below is the game view within it as x, y, width, height.
    // SetOutput keeps both sizes at 1 or more.
    glm::ivec2 drawable{1, 1};
    glm::ivec4 view{0, 0, 1, 1};
    bool onePixel = false;  // Prepare's frame: every pass draws into one pixel
    // States a first frame seldom meets (transparent meshes, particles), one drawn unseen
    // before each frame from the second after Prepare's on: the first is the one a player
    // waits for.
    std::vector<FrameData> laterStates;
    // Set by Prepare and cleared by the next ordinary Draw, which therefore skips the extra state.
    bool firstAfterPrepare = false;
    std::function<void(unsigned)> firstReady;  // AwaitFirstStates
    // Its argument is laterStates.size(). Prepare drops frame 0 and Draw takes from the back, so
    // the size is also the PrepareFrames index of the state about to be drawn: with four left, the
    // last one is frame 4.
    std::function<bool(size_t)> laterReady;    // whether Prepare's frame n may be drawn
    unsigned passes = GlBackend::kAllPasses;   // the passes that draw (PrepareNow's)
    // A backend on a worker's context: its own copies of shared textures (their slots name one
    // backend), and the release queue is left to the window's backend.
    bool isolated = false;
    // Keyed by the shared texture. Each copy has a GPU slot of its own, so an upload here does not
    // take over the slot that the window's backend uses.
    std::unordered_map<const engine::Texture*, std::shared_ptr<engine::Texture>> copies;
    void* owner = nullptr;  // identifies this backend's uploads (never dereferenced)
    bool reportedError = false;
    std::function<void()> beforeDraw;  // once, before the next frame drawn or pixels read

    bool Draws(unsigned pass) const { return (passes & pass) != 0; }

    // Shrinks the viewport to a single pixel during Prepare's frames: the draw calls and their
    // state are the real ones, but hardly any pixels are shaded. The corner stays where it was.
    void Viewport(int x, int y, int w, int h) const {
        glViewport(x, y, onePixel ? 1 : w, onePixel ? 1 : h);
    }

    // ---- resources ---------------------------------------------------------------------

    void ProcessReleases() {
        if (isolated) return;
        for (auto [who, id] : TakeGpuReleases()) {
            // Another backend's ids index that backend's tables, so applying them here would
            // delete unrelated objects.
            if (who != owner || id == 0) continue;
            // The top bit tells textures from meshes and the rest is the id: 0x80000003 is texture
            // 3, held in textures[2].
            uint32_t i = id & 0x7FFFFFFFu;
            if (id & 0x80000000u) {
                // The subtraction is unsigned, so an id of 0 wraps to a huge number and fails the
                // size test. Testing the GL name as well keeps an id released twice from entering
                // the free list twice.
                if (i - 1 < textures.size() && textures[i - 1]) {
                    glDeleteTextures(1, &textures[i - 1]);
                    textures[i - 1] = 0;
                    freeTextures.push_back(i);
                }
            } else if (i - 1 < meshes.size() && meshes[i - 1].vao) {
                MeshGpu& m = meshes[i - 1];
                glDeleteVertexArrays(1, &m.vao);
                glDeleteBuffers(1, &m.vbo);
                glDeleteBuffers(1, &m.ibo);
                m = {};
                freeMeshes.push_back(i);
            }
        }
    }

    // Returns the mesh's GL objects, creating them at first sight and uploading again when the
    // version has changed. The reference points into `meshes`, so it must not be kept across a
    // call that may add another mesh.
    const MeshGpu& Mesh(const engine::Mesh& mesh) {
        GpuSlot& s = mesh.gpu;
        // A slot stamped by another backend holds an id from another table, so it counts as not
        // uploaded.
        if (s.id == 0 || s.owner != owner) {
            uint32_t i;
            if (!freeMeshes.empty()) {
                i = freeMeshes.back();
                freeMeshes.pop_back();
            } else {
                meshes.emplace_back();
                // The size after the append is the new id: the first mesh gets id 1 and element 0.
                i = static_cast<uint32_t>(meshes.size());
            }
            MeshGpu& m = meshes[i - 1];
            glGenVertexArrays(1, &m.vao);
            glGenBuffers(1, &m.vbo);
            glGenBuffers(1, &m.ibo);
            // The vertex array must be bound first, because it records the index buffer binding
            // and the attribute layout set below.
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<void*>(offsetof(Vertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<void*>(offsetof(Vertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<void*>(offsetof(Vertex, uv)));
            // A divisor of 1 advances these attributes once per instance instead of once per
            // vertex. Their pointers are left to BindInstances, since they depend on where a run
            // starts.
            for (GLuint a = 3; a <= 8; ++a) {  // model matrix columns, colour, emission
                glEnableVertexAttribArray(a);
                glVertexAttribDivisor(a, 1);
            }
            s.id = i;
            s.owner = owner;
            s.uploaded = 0;
        }
        MeshGpu& m = meshes[s.id - 1];
        if (s.uploaded != mesh.version()) {
            // The index buffer binding belongs to the bound vertex array. Without this line the
            // indices would be written into the buffer of whichever mesh was drawn last.
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                         mesh.vertices.data(), GL_STATIC_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                         mesh.indices.data(), GL_STATIC_DRAW);
            s.uploaded = mesh.version();
        }
        return m;
    }

    // Uploads the texture if needed and leaves it bound to the active unit, so the caller chooses
    // the unit beforehand. Null stands for the white texture, which lets untextured draws share
    // the textured path.
    GLuint Texture(const engine::Texture* t) {
        if (!t) t = engine::Texture::White().get();
        // Swapping in the copy before the slot is read makes the rest of the function work on the
        // copy's slot, version and pixels.
        if (isolated) {
            std::shared_ptr<engine::Texture>& copy = copies[t];
            if (!copy) copy = t->Duplicate();
            t = copy.get();
        }
        GpuSlot& s = t->gpu;
        if (s.id == 0 || s.owner != owner) {
            uint32_t i;
            if (!freeTextures.empty()) {
                i = freeTextures.back();
                freeTextures.pop_back();
            } else {
                textures.push_back(0);
                i = static_cast<uint32_t>(textures.size());
            }
            glGenTextures(1, &textures[i - 1]);
            // Tagged with the top bit so that ProcessReleases can tell it from a mesh id in the
            // shared queue.
            s.id = i | 0x80000000u;
            s.owner = owner;
            s.uploaded = 0;
        }
        GLuint tex = textures[(s.id & 0x7FFFFFFFu) - 1];
        glBindTexture(GL_TEXTURE_2D, tex);
        if (s.uploaded != t->version()) {
            bool r8 = t->format() == TextureFormat::R8;
            const GLint internal = r8 ? GL_R8 : GL_RGBA8;
            const GLenum format = r8 ? GL_RED : GL_RGBA;
            // Rows are tightly packed. With GL's default alignment of 4, an R8 image 3 texels wide
            // would be read with a stride of 4 bytes instead of 3 and come out skewed.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width(), t->height(), 0, format,
                         GL_UNSIGNED_BYTE, t->pixels().data());
            // Nearest-filtered textures get level 0 only. The minifying filter below follows the
            // same flag, because a mipmapping filter on a texture without its levels makes it
            // incomplete, and sampling it would not give the image.
            bool mips = t->mipmaps && t->filter == TextureFilter::Linear;
            if (mips) UploadMipLevels(*t, internal, format);
            GLint mag = t->filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
            GLint min = mips ? GL_LINEAR_MIPMAP_LINEAR : mag;
            GLint wrap = t->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            // The pixels may be dropped only at this point: UploadMipLevels above still reads them
            // to make level 1. The recorded version keeps later calls from uploading until the
            // texture changes.
            s.uploaded = t->version();
            t->ReleasePixels();  // the driver holds its copy
        }
        return tex;
    }

    /// Levels 1 and on of the bound texture, box-filtered on the CPU (see NextMipLevel).
    void UploadMipLevels(const engine::Texture& t, GLint internal, GLenum format) {
        int w = t.width(), h = t.height();
        const uint8_t* src = t.pixels().data();
        std::vector<uint8_t> levels[2];  // two levels in turn; uploads are rare, keep nothing
        // Halves each side, rounding down but not below 1, until both are 1: a 5x2 image gives 2x1
        // and then 1x1. GL needs the chain complete down to 1x1. An image that is already 1x1
        // skips the loop.
        for (int level = 1; w > 1 || h > 1; ++level) {
            // The two buffers alternate so that the source is never overwritten while it is read:
            // level 1 fills levels[1], then level 2 reads that and fills levels[0].
            std::vector<uint8_t>& dst = levels[level & 1];
            NextMipLevel(src, w, h, t.bytesPerPixel(), dst);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE,
                         dst.data());
            src = dst.data();
        }
    }

    // ---- targets -----------------------------------------------------------------------

    /// A render-target texture, filtered linearly and clamped at the edges (left bound).
    static GLuint TargetTexture(GLint internalFormat, GLenum format, GLenum type, glm::ivec2 size) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // The null pointer reserves storage without filling it; a clear or a draw has to give it
        // contents.
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.x, size.y, 0, format, type, nullptr);
        // GL's default minifying filter expects mip levels. Only level 0 exists here, so leaving
        // the default would make the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }

    // Makes the off-screen colour texture and depth buffer, or rebuilds them when the size has
    // changed. A rebuild leaves sceneFbo bound and an early return does not, so callers bind the
    // framebuffer they need themselves.
    void EnsureTargets(glm::ivec2 size) {
        // A minimised window can report a zero size; at least one pixel keeps the attachments
        // valid and Compose's division by the size defined.
        size = glm::max(size, glm::ivec2(1));
        if (size == targetSize && sceneFbo) return;
        if (sceneFbo) {
            glDeleteFramebuffers(1, &sceneFbo);
            glDeleteTextures(1, &sceneColor);
            glDeleteRenderbuffers(1, &sceneDepth);
        }
        targetSize = size;
        sceneColor = TargetTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, size);
        glGenRenderbuffers(1, &sceneDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
        glGenFramebuffers(1, &sceneFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  sceneDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log::Error("render target of {}x{} is incomplete", size.x, size.y);
    }

    /// Points the bound mesh's instance attributes at the instances from `first` on.
    void BindInstances(size_t first) {
        // glVertexAttribPointer captures the buffer bound at the time of the call, so the instance
        // buffer has to be bound before the loop. Moving the pointers stands in for a
        // first-instance argument, which GLES 3.0 draw calls lack. An Instance is 96 bytes, six
        // vec4s for attributes 3 to 8: with `first` 2, the colour (attribute 7) starts at 2 * 96 +
        // 4 * 16 = 256.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (GLuint a = 3; a <= 8; ++a)  // Instance is nine vec4s: model columns, colour, emission
            glVertexAttribPointer(
                a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                reinterpret_cast<void*>(first * sizeof(Instance) + (a - 3) * sizeof(glm::vec4)));
    }

    // Draws `count` copies of one sub-mesh with whatever program is in use. It reads only the
    // geometry from the item, so the caller sets the program and material beforehand.
    // `firstInstance` counts from the start of the buffer that UploadInstances filled.
    void DrawInstanced(const DrawItem& d, size_t firstInstance, uint32_t count) {
        const MeshGpu& m = Mesh(*d.mesh);
        glBindVertexArray(m.vao);
        BindInstances(firstInstance);
        const SubMesh sub = d.indexRange();
        // The offset is in bytes and an index takes 4, so a sub-mesh starting at index 6 begins at
        // byte 24.
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sub.count), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(sub.start) * 4),
                                static_cast<GLsizei>(count));
    }

    /// The sky quad's placement: the unit square onto the view's far rectangle (an affine map,
    /// so the lit program's world position is exact), the top colour as the colour and the
    /// horizon colour as the emission.
    void AddSkyInstance(const CameraPass& pass, const FrameData& f) {
        const glm::mat4 inv = glm::inverse(pass.projection.viewProjection());
        // Takes a point from clip space back to the world. The inverse of a perspective matrix
        // gives a w other than 1, so the division is needed to get a real position.
        auto at = [&](float x, float y) {
            glm::vec4 w = inv * glm::vec4(x, y, kSkyDepth, 1.0f);
            return glm::vec3(w) / w.w;
        };
        const glm::vec3 c00 = at(-1, -1), c10 = at(1, -1), c01 = at(-1, 1), c11 = at(1, 1);
        glm::mat4 model(1.0f);
        // The sky quad spans -1 to 1, so each axis is half an edge and the origin is the centre.
        // With c00 = (0,0), c10 = (4,0) and c01 = (0,2), the axes are (2,0) and (0,1) and the
        // centre is (2,1); local (-1,-1) lands on (0,0), which is c00.
        model[0] = glm::vec4((c10 - c00) * 0.5f, 0.0f);
        model[1] = glm::vec4((c01 - c00) * 0.5f, 0.0f);
        // The quad's vertices have z = 0, so this column moves none of them; a unit normal keeps
        // the matrix invertible.
        model[2] =
            glm::vec4(glm::normalize(glm::cross(glm::vec3(model[0]), glm::vec3(model[1]))), 0);
        model[3] = glm::vec4((c00 + c10 + c01 + c11) * 0.25f, 1.0f);
        instances.push_back({model, glm::vec4(glm::vec3(f.env.skyTopColor), 1.0f),
                             glm::vec4(glm::vec3(f.env.skyHorizonColor), 0.0f)});
    }

    // Colour and emission travel with the instance rather than as uniforms, which is why DrawMesh
    // does not set them.
    void AddInstance(const DrawItem& d) {
        const Material& m = *d.material;
        instances.push_back({d.model, m.color, glm::vec4(m.emission, 0.0f)});
    }

    /// Uploads the pass's instances: casters, then opaque items, then transparent meshes.
    void UploadInstances(const CameraPass& pass, const FrameData& f) {
        // DrawCamera relies on this order. With 3 casters, 5 opaque items, 2 transparent meshes
        // and a sky, the casters are 0 to 2, the opaque items 3 to 7, the transparent meshes 8 and
        // 9, and the sky is 10.
        instances.clear();
        if (pass.shadow.enabled)
            for (const DrawItem& d : pass.shadow.casters)
                AddInstance(d);
        for (const DrawItem& d : pass.opaque)
            AddInstance(d);
        // Quads take no instance. DrawCamera advances its counter under the same isMesh test, and
        // the two must agree or later meshes would be drawn with a neighbour's matrix.
        for (const TransparentCommand& c : pass.transparent)
            if (c.isMesh) AddInstance(c.mesh);
        // Has to stay last, since DrawCamera looks for the sky at the end of the list.
        if (pass.clear == CameraClear::Sky) AddSkyInstance(pass, f);
        if (instances.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // Replacing the whole store each pass lets the driver hand out new memory instead of
        // waiting for draws that still read the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                     instances.data(), GL_STREAM_DRAW);
    }

    // Makes the depth texture and its framebuffer, or rebuilds them when the resolution has
    // changed. Like EnsureTargets it leaves its framebuffer bound only if it built something.
    void EnsureShadowMap(int size) {
        if (size == shadowSize && shadowFbo) return;
        if (shadowFbo) {
            glDeleteFramebuffers(1, &shadowFbo);
            glDeleteTextures(1, &shadowTex);
        }
        shadowSize = size;
        shadowTex = TargetTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                                  glm::ivec2(size));
        // TargetTexture left the texture bound, so these settings apply to it. In compare mode a
        // lookup returns the result of "reference depth <= stored depth" instead of the depth, and
        // linear filtering blends the results of neighbouring texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        GLenum none = GL_NONE;
        // There is no colour attachment, so colour output and reads are switched off for this
        // framebuffer.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }

    // ---- passes ------------------------------------------------------------------------

    void DrawShadow(const ShadowPass& sh) {
        EnsureShadowMap(sh.resolution);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        Viewport(0, 0, shadowSize, shadowSize);
        // glClear obeys the depth mask, so with writes off the clear below would leave the old map
        // in place.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);  // thin and open shapes cast from both sides
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths away from the light, by a part that grows with the slope and a
        // constant part, so that lit surfaces do not shadow themselves through rounding.
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depthProg);
        glUniformMatrix4fv(depthViewProj, 1, GL_FALSE, &sh.lightViewProj[0][0]);
        // Casters come first in the instance buffer, so a run's first index serves both as the
        // caster's index and as the instance's.
        for (const DrawRun& r : sh.runs)
            DrawInstanced(sh.casters[r.first], r.first, r.count);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    /// The sky behind the opaque items (the lit program bound, in the opaque pass's state).
    void DrawSky(size_t instance) {
        // This and the lines below change uniforms, culling and a texture that DrawMesh sets only
        // when the material changes, so DrawCamera has to forget its current material afterwards.
        glUniform1i(lit.shading, 3);
        glUniform1i(lit.shadowOn, 0);
        glDisable(GL_CULL_FACE);
        Texture(nullptr);  // sampled like every untextured draw's
        // DrawInstanced needs only the mesh and its index range, so the item goes without a
        // material.
        DrawItem d;
        d.mesh = &skyQuad;
        DrawInstanced(d, instance, 1);
    }

    // Makes the lit program current and sets what is constant for one camera: matrices, light,
    // ambient, shadow and fog. The material's uniforms are left to DrawMesh. DrawCamera calls it
    // again whenever it comes back from the quad program.
    void SetFrameUniforms(const CameraPass& pass, const FrameData& f) {
        glUseProgram(lit.id);
        glm::mat4 vp = pass.projection.viewProjection();
        glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, &vp[0][0]);
        glUniform3fv(lit.eye, 1, &pass.eye[0]);
        // Without a light the shader gets a black one pointing down: the direction is still a unit
        // vector, and the colour adds nothing.
        glm::vec3 dir = f.hasLight ? f.lightDirection : glm::vec3(0, -1, 0);
        glm::vec3 lc = f.hasLight ? f.lightColor : glm::vec3(0.0f);
        glUniform3fv(lit.lightDir, 1, &dir[0]);
        glUniform3fv(lit.lightColor, 1, &lc[0]);
        glm::vec3 sky = glm::vec3(f.env.ambientSkyColor) * f.env.ambientIntensity;
        glm::vec3 ground = glm::vec3(f.env.ambientGroundColor) * f.env.ambientIntensity;
        glUniform3fv(lit.ambientSky, 1, &sky[0]);
        glUniform3fv(lit.ambientGround, 1, &ground[0]);
        const ShadowPass& sh = pass.shadow;
        glUniform1i(lit.shadowOn, sh.enabled ? 1 : 0);
        glUniform1i(lit.shadowSoft, sh.soft ? 1 : 0);
        glUniformMatrix4fv(lit.lightViewProj, 1, GL_FALSE, &sh.lightViewProj[0][0]);
        glUniform1f(lit.shadowStrength, sh.strength);
        // Size of one shadow texel in texture coordinates, about 0.00049 for a 2048 map. The lower
        // limit of 1 prevents a division by zero.
        float texel = 1.0f / static_cast<float>(std::max(sh.resolution, 1));
        glUniform1f(lit.shadowTexel, texel);
        glUniform1f(lit.shadowBias, 0.0005f * sh.bias);
        glUniform1f(lit.normalOffset, sh.texelWorld * sh.bias);
        glUniform1i(lit.fogOn, f.env.fog ? 1 : 0);
        glUniform3fv(lit.fogColor, 1, &f.env.fogColor[0]);
        glm::vec2 range(f.env.fogStart, f.env.fogEnd);
        glUniform2fv(lit.fogRange, 1, &range[0]);
        // Sampler uniforms hold unit numbers. The picture and the shadow map need separate units,
        // because GL refuses a draw in which samplers of different types share one.
        glUniform1i(lit.texture, 0);
        glUniform1i(lit.shadowMap, 1);
        glActiveTexture(GL_TEXTURE1);
        // Always the shadow map's texture (made in DrawCamera): an empty unit would be a
        // pipeline state of its own.
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        // Texture() binds to the active unit, so unit 0 has to be active again or the next
        // material's picture would replace the shadow map.
        glActiveTexture(GL_TEXTURE0);
    }

    /// Draws `count` copies of `d`'s sub-mesh and material (instances from `firstInstance`).
    void DrawMesh(const DrawItem& d, size_t firstInstance, uint32_t count, const Material*& current,
                  bool receiveShadows, bool shadowOn) {
        // `current` is the material whose uniforms, texture and culling are in place, so
        // consecutive draws with the same one skip that work. Whoever changes any of that state in
        // between must set it to null.
        const Material* m = d.material;
        if (m != current) {
            current = m;
            glm::vec4 st(m->mainTextureScale, m->mainTextureOffset);
            glUniform4fv(lit.uvTransform, 1, &st[0]);
            glUniform1i(lit.shading, static_cast<int>(m->shading));
            glUniform1f(lit.glossiness, m->glossiness);
            // Kept at 1 or more, whatever the material says.
            glUniform1f(lit.shininess, std::max(m->shininess, 1.0f));
            Texture(m->mainTexture ? m->mainTexture.get() : nullptr);
            if (m->doubleSided)
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
        }
        // Outside the material check because receiving shadows is a property of the item: two
        // items may share a material and differ here.
        glUniform1i(lit.shadowOn, shadowOn && receiveShadows ? 1 : 0);
        DrawInstanced(d, firstInstance, count);
    }

    // Makes sure the shared index buffer covers `quads` quads. It at least doubles when it grows,
    // so slowly rising counts do not rebuild it every frame: from 10, a request for 12 gives 20
    // and one for 50 gives 50.
    void EnsureQuadIndices(size_t quads) {
        if (quads <= quadIndexQuads) return;
        size_t n = std::max(quads, quadIndexQuads * 2);
        std::vector<uint32_t> idx;
        idx.reserve(n * 6);
        for (uint32_t q = 0; q < n; ++q) {
            // Two triangles over four consecutive vertices: quad 1 starts at vertex 4 and gives 4,
            // 5, 6 and 4, 6, 7.
            uint32_t b = q * 4;
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        // The index buffer binding is part of the vertex array, so quadVao has to be bound for the
        // upload to leave the other arrays alone.
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
                     GL_STATIC_DRAW);
        quadIndexQuads = n;
    }

    void DrawCamera(const CameraPass& pass, const FrameData& f, bool first) {
        // Comes before any drawing, since the shadow, opaque, sky and transparent draws all read
        // this one buffer.
        UploadInstances(pass, f);
        EnsureShadowMap(pass.shadow.resolution);  // binds its framebuffer when made
        if (pass.shadow.enabled && Draws(GlBackend::kShadowPass)) DrawShadow(pass.shadow);
        // Needed here because both the shadow pass and a rebuild of the shadow map leave another
        // framebuffer bound.
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        Viewport(0, 0, targetSize.x, targetSize.y);
        glDepthMask(GL_TRUE);
        switch (pass.clear) {
            // The colour needs no clear, as the sky quad fills every pixel that the opaque items
            // leave uncovered.
            case CameraClear::Sky:  // drawn after the opaque items
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClear::SolidColor:
                glClearColor(pass.background.r, pass.background.g, pass.background.b, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            // Keeps the colours of the cameras drawn before and lets this one draw over them
            // regardless of their depth.
            case CameraClear::DepthOnly:
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClear::Nothing:
                // The target still holds the previous frame's depth, so the first camera has to
                // clear it even here. Later cameras keep it and are hidden correctly behind what
                // is already drawn.
                if (first) glClear(GL_DEPTH_BUFFER_BIT);
                break;
        }
        // Opaque.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        if (lit.id) SetFrameUniforms(pass, f);  // none in a backend for other passes
        // No material is in place yet, so the first DrawMesh sets up everything.
        const Material* current = nullptr;
        // Opaque instances follow the casters. This tests `enabled` alone, as UploadInstances
        // does: the casters are in the buffer even when the shadow pass is switched off.
        size_t instance = pass.shadow.enabled ? pass.shadow.casters.size() : 0;
        const bool opaque = Draws(GlBackend::kOpaquePass);
        for (const DrawRun& r : pass.opaqueRuns) {
            if (!opaque) break;
            // The first item stands for its whole run: material and shadow flag are read from it
            // alone, so the items of a run have to agree on both. Only matrix, colour and emission
            // may differ.
            const DrawItem& d = pass.opaque[r.first];
            DrawMesh(d, instance + r.first, r.count, current, d.receiveShadows,
                     pass.shadow.enabled);
        }
        // Now the index of the first transparent mesh. It moves on even if the opaque pass was
        // skipped, because the instances were uploaded all the same.
        instance += pass.opaque.size();
        if (pass.clear == CameraClear::Sky && opaque) {
            size_t sky = instances.size() - 1;  // the last one
            DrawSky(sky);
            current = nullptr;
        }

        // Transparent, back to front.
        if (pass.transparent.empty() || !Draws(GlBackend::kTransparentPass)) return;
        glEnable(GL_BLEND);
        // Depth is still tested but no longer written: opaque items hide transparent ones, while
        // transparent ones do not cut holes in each other.
        glDepthMask(GL_FALSE);
        glm::mat4 vp = pass.projection.viewProjection();
        // Tells which of the two programs is bound. Meshes and quads are mixed in back-to-front
        // order, so the loop switches only where the kind changes.
        bool litBound = true;
        if (!pass.quads.empty()) {
            glBindVertexArray(quadVao);
            glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
            // The quads of the whole pass go up in one upload, and each command below draws its
            // own range of them.
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(pass.quads.size() * sizeof(QuadVertex)),
                         pass.quads.data(), GL_STREAM_DRAW);
            EnsureQuadIndices(pass.quads.size() / 4);
        }
        current = nullptr;
        for (const TransparentCommand& c : pass.transparent) {
            if (c.isMesh) {
                // The quad program was in use and had turned culling off, so the camera uniforms
                // are set again and the material is forgotten, which makes DrawMesh restore the
                // culling.
                if (!litBound) {
                    SetFrameUniforms(pass, f);
                    litBound = true;
                    current = nullptr;
                }
                const Material* m = c.mesh.material;
                // Alpha is blended apart from colour, so the target's coverage is kept: alpha 0.25
                // drawn over 1 gives 0.25 + 1 * 0.75 = 1. Only the colour's second factor differs
                // between additive and ordinary blending.
                glBlendFuncSeparate(
                    GL_SRC_ALPHA, m->blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA,
                    GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                DrawMesh(c.mesh, instance++, 1, current, c.mesh.receiveShadows,
                         pass.shadow.enabled);
                continue;
            }
            if (litBound) {
                glUseProgram(quadProg);
                glUniformMatrix4fv(quadViewProj, 1, GL_FALSE, &vp[0][0]);
                glUniform3fv(quadEye, 1, &pass.eye[0]);
                glUniform1i(quadFogOn, f.env.fog ? 1 : 0);
                glUniform3fv(quadFogColor, 1, &f.env.fogColor[0]);
                glm::vec2 range(f.env.fogStart, f.env.fogEnd);
                glUniform2fv(quadFogRange, 1, &range[0]);
                glUniform1i(quadTex, 0);
                glDisable(GL_CULL_FACE);
                litBound = false;
            }
            glBlendFuncSeparate(GL_SRC_ALPHA, c.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            Texture(c.texture);
            glBindVertexArray(quadVao);
            // Four vertices make a quad, and a quad has 6 indices of 4 bytes, hence 24:
            // firstVertex 8 is quad 2 and starts at byte 48.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.quadCount * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstVertex / 4) * 24));
        }
        glDepthMask(GL_TRUE);
    }

    void DrawUi(const UiDrawList& ui) {
        // Draws the interface batches in list order over the composed scene, so it has to run
        // after Compose, which would otherwise paint over it.
        if (ui.batches.empty() || !Draws(GlBackend::kInterfacePass)) return;
        // Straight into the game view of the window, after the edge pass: text stays sharp.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Viewport(view.x, view.y, targetSize.x, targetSize.y);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProg);
        glm::vec2 vs(targetSize);
        glUniform2fv(uiView, 1, &vs[0]);
        glUniform1i(uiTex, 0);
        glUniform1i(uiGlyphs, 1);
        // Pictures on unit 0 and text pages on unit 1, both always holding one of their kind:
        // text and pictures are then one pipeline state for the driver instead of two.
        glActiveTexture(GL_TEXTURE1);
        Texture(EmptyTextPage().get());
        glActiveTexture(GL_TEXTURE0);
        Texture(nullptr);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(UiVertex)),
                     ui.vertices.data(), GL_STREAM_DRAW);
        // Goes into uiVao, bound just above; the index buffer binding belongs to that array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.indices.size() * 4),
                     ui.indices.data(), GL_STREAM_DRAW);
        for (const UiBatch& b : ui.batches) {
            // Single-channel textures are text pages and go to unit 1, others to unit 0. A batch
            // without a texture counts as a picture and gets the white one.
            const bool text = b.texture && b.texture->format() == TextureFormat::R8;
            if (text) glActiveTexture(GL_TEXTURE1);
            Texture(b.texture);
            // Back to unit 0 at once, so that the next picture does not land on the text unit.
            if (text) glActiveTexture(GL_TEXTURE0);
            glBindVertexArray(uiVao);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * 4));
        }
    }

    /// The scene into the window's game view through the edge pass, bars around it.
    void Compose() {
        if (!Draws(GlBackend::kEdgePass)) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, drawable.x, drawable.y);
        // A clear ignores the viewport but obeys the scissor, so the scissor must be off for the
        // bars to be filled right across the window.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        // Blending that keeps the source as it is: llvmpipe then builds this pass's pipeline state
        // once, not again for whole tiles, which takes about a third off its compile on a first
        // start.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        // Cleared only if the view leaves part of the window free. A 1920x1080 view at y = 60 in a
        // 1920x1200 window does; a view that fills the window saves the clear.
        if (view.x > 0 || view.y > 0 || view.z < drawable.x || view.w < drawable.y) {
            glClearColor(0.07f, 0.1f, 0.18f, 1.0f);  // bars beside the game view
            glClear(GL_COLOR_BUFFER_BIT);
        }
        Viewport(view.x, view.y, targetSize.x, targetSize.y);
        glUseProgram(edgeProg);
        // The step from one scene pixel to the next in texture coordinates, 1/1280 by 1/720 for a
        // 1280x720 target.
        glm::vec2 texel = 1.0f / glm::vec2(targetSize);
        glUniform2fv(edgeTexel, 1, &texel[0]);
        glUniform2i(edgeOrigin, view.x, view.y);
        glUniform1i(edgeScene, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneColor);
        // One triangle without vertex data. No attributes are enabled in emptyVao, so the vertex
        // shader has only the vertex index to work from.
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
};

GlBackend::GlBackend() : impl_(std::make_unique<Impl>()) {
    // A token per backend, never reused: a resource uploaded by a backend that is gone (its
    // context with it) must be uploaded again, even if a new backend has the same address.
    static std::atomic<uintptr_t> backends = 0;
    // Incremented before use, so the first token is 1 and no backend has a null owner, the value
    // that would mean nobody.
    impl_->owner = reinterpret_cast<void*>(++backends);
}

GlBackend::~GlBackend() {
    // The context may already be gone at exit; GL objects die with it. An isolated backend's
    // slots stay off the release queue, which the window's backend empties on its thread.
    if (!impl_->isolated) return;
    for (auto& [_, copy] : impl_->copies)
        copy->gpu.id = 0;
    impl_->skyQuad.gpu.id = 0;
}

// Sets the test that Draw asks before it draws a leftover state. While it says no the state stays
// queued and is asked about again next frame; an empty function lets every state through.
void GlBackend::HoldLaterStates(std::function<bool(size_t)> ready) {
    impl_->laterReady = std::move(ready);
}

// Call this before anything is drawn: a texture used earlier would already have had its shared
// slot stamped by this backend.
void GlBackend::Isolate() {
    impl_->isolated = true;
}

// Builds the backend in the current context, compiling only the programs that `passes` needs.
// Returns null with `error` set if any of them fails. A backend made for some passes must later
// draw only those.
std::unique_ptr<GlBackend> GlBackend::Create(std::string& error, unsigned passes) {
    std::unique_ptr<GlBackend> b(new GlBackend());
    Impl& g = *b->impl_;
    GLuint p = 0;
    // Transparent meshes use the lit program as well, so either pass calls for it.
    const bool lit = (passes & (kOpaquePass | kTransparentPass)) != 0;
    if (lit && !CompileProgram("lit", gl::kLitVertex, gl::kLitFragment, p, error)) return nullptr;
    LitProgram& l = g.lit;
    if (lit) {
        l.id = p;
        l.viewProj = Loc(p, "u_viewProj");
        l.uvTransform = Loc(p, "u_uvTransform");
        l.texture = Loc(p, "u_texture");
        l.shading = Loc(p, "u_shading");
        l.glossiness = Loc(p, "u_glossiness");
        l.shininess = Loc(p, "u_shininess");
        l.eye = Loc(p, "u_eye");
        l.lightDir = Loc(p, "u_lightDir");
        l.lightColor = Loc(p, "u_lightColor");
        l.ambientSky = Loc(p, "u_ambientSky");
        l.ambientGround = Loc(p, "u_ambientGround");
        l.shadowOn = Loc(p, "u_shadowOn");
        l.shadowSoft = Loc(p, "u_shadowSoft");
        l.lightViewProj = Loc(p, "u_lightViewProj");
        l.shadowMap = Loc(p, "u_shadowMap");
        l.shadowStrength = Loc(p, "u_shadowStrength");
        l.shadowTexel = Loc(p, "u_shadowTexel");
        l.shadowBias = Loc(p, "u_shadowBias");
        l.normalOffset = Loc(p, "u_normalOffset");
        l.fogOn = Loc(p, "u_fogOn");
        l.fogColor = Loc(p, "u_fogColor");
        l.fogRange = Loc(p, "u_fogRange");
    }

    if ((passes & kShadowPass) &&
        !CompileProgram("depth", gl::kDepthVertex, gl::kDepthFragment, g.depthProg, error))
        return nullptr;
    if (g.depthProg) g.depthViewProj = Loc(g.depthProg, "u_lightViewProj");
    if ((passes & kEdgePass) &&
        !CompileProgram("edge", gl::kEdgeVertex, gl::kEdgeFragment, g.edgeProg, error))
        return nullptr;
    if (g.edgeProg) {
        g.edgeScene = Loc(g.edgeProg, "u_scene");
        g.edgeTexel = Loc(g.edgeProg, "u_texel");
        g.edgeOrigin = Loc(g.edgeProg, "u_origin");
    }
    if ((passes & kTransparentPass) &&
        !CompileProgram("quad", gl::kQuadVertex, gl::kQuadFragment, g.quadProg, error))
        return nullptr;
    if (g.quadProg) {
        g.quadViewProj = Loc(g.quadProg, "u_viewProj");
        g.quadTex = Loc(g.quadProg, "u_texture");
        g.quadEye = Loc(g.quadProg, "u_eye");
        g.quadFogOn = Loc(g.quadProg, "u_fogOn");
        g.quadFogColor = Loc(g.quadProg, "u_fogColor");
        g.quadFogRange = Loc(g.quadProg, "u_fogRange");
    }
    if ((passes & kInterfacePass) &&
        !CompileProgram("ui", gl::kUiVertex, gl::kUiFragment, g.uiProg, error))
        return nullptr;
    if (g.uiProg) {
        g.uiView = Loc(g.uiProg, "u_viewSize");
        g.uiTex = Loc(g.uiProg, "u_texture");
        g.uiGlyphs = Loc(g.uiProg, "u_glyphs");
    }

    // A square from -1 to 1, which is what AddSkyInstance's half-edge axes expect. PrepareFrames
    // also uses it as its test mesh.
    g.skyQuad.vertices = {{{-1, -1, 0}, {0, 0, -1}, {0, 0}},
                          {{1, -1, 0}, {0, 0, -1}, {1, 0}},
                          {{1, 1, 0}, {0, 0, -1}, {1, 1}},
                          {{-1, 1, 0}, {0, 0, -1}, {0, 1}}};
    g.skyQuad.indices = {0, 1, 2, 0, 2, 3};
    g.skyQuad.submeshes = {{0, 6}};
    glGenVertexArrays(1, &g.emptyVao);
    glGenBuffers(1, &g.instanceVbo);

    glGenVertexArrays(1, &g.quadVao);
    glGenBuffers(1, &g.quadVbo);
    glGenBuffers(1, &g.quadIbo);
    // Bound before the buffers, so that quadVao records the index buffer and the attribute layout;
    // drawing then only has to bind the array.
    glBindVertexArray(g.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.quadVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.quadIbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, color)));

    glGenVertexArrays(1, &g.uiVao);
    glGenBuffers(1, &g.uiVbo);
    glGenBuffers(1, &g.uiIbo);
    glBindVertexArray(g.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.uiIbo);
    struct Attr {
        GLint size;
        GLenum type;
        GLboolean norm;
        size_t offset;
    };
    // The position in this table is the attribute's location, so its order has to match the
    // interface's vertex shader. The two colours are normalised bytes: 255 reaches the shader as
    // 1.0.
    const Attr attrs[] = {{2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, position)},
                          {2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, uv)},
                          {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, color)},
                          {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, color2)},
                          {2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, local)},
                          {4, GL_FLOAT, GL_FALSE, offsetof(UiVertex, rect)},
                          {4, GL_FLOAT, GL_FALSE, offsetof(UiVertex, params)},
                          {4, GL_FLOAT, GL_FALSE, offsetof(UiVertex, params2)}};
    for (GLuint i = 0; i < 8; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, attrs[i].size, attrs[i].type, attrs[i].norm, sizeof(UiVertex),
                              reinterpret_cast<void*>(attrs[i].offset));
    }
    // With no array bound, a later index buffer binding cannot change uiVao by accident.
    glBindVertexArray(0);
    // Every program is built: Mesa frees the GLSL compiler's built-in functions (about 6 MB)
    // and builds them again only if another program is compiled.
    glReleaseShaderCompiler();
    return b;
}

// Records the window size and the game view. No GL call is made here: the targets follow at the
// next EnsureTargets, which Draw calls with the frame's own view size.
void GlBackend::SetOutput(glm::ivec2 drawable, glm::ivec4 view) {
    impl_->drawable = glm::max(drawable, glm::ivec2(1));
    view.z = std::max(view.z, 1);
    view.w = std::max(view.w, 1);
    impl_->view = view;
}

glm::ivec2 GlBackend::viewSize() const {
    return {impl_->view.z, impl_->view.w};
}

// Allocates the targets ahead of the first frame. The shadow size is the default environment's,
// clamped as in PrepareFrames; a pass that asks for another one makes DrawCamera rebuild the map.
void GlBackend::MakeTargets() {
    Impl& g = *impl_;
    g.EnsureTargets(viewSize());
    g.EnsureShadowMap(std::clamp(Environment{}.shadowResolution, 256, 4096));
}

// Holds one function only: a second call before the next draw replaces the first.
void GlBackend::BeforeNextDraw(std::function<void()> fn) {
    impl_->beforeDraw = std::move(fn);
}

void GlBackend::Render(const FrameData& frame) {
    // The member is emptied before the function runs, so it runs once, and a new one that it sets
    // is kept for the next draw.
    if (impl_->beforeDraw) std::exchange(impl_->beforeDraw, nullptr)();
    Draw(frame);
}

// Draws a frame: the cameras in order into the off-screen target, then that target into the
// window, then the interface. It first calls itself for one leftover state of Prepare's, if any is
// due.
void GlBackend::Draw(const FrameData& frame) {
    Impl& g = *impl_;
    // onePixel is tested first, so the nested call cannot recurse again or use up the flag. The
    // exchange clears firstAfterPrepare on the first real frame and skips only that one.
    if (!g.onePixel && !g.laterStates.empty() && !std::exchange(g.firstAfterPrepare, false) &&
        (!g.laterReady || g.laterReady(g.laterStates.size()))) {
        // Taken off the list before it is drawn, so each state is drawn once and a frame bears the
        // cost of at most one.
        FrameData later = std::move(g.laterStates.back());
        g.laterStates.pop_back();
        // Another size would make EnsureTargets rebuild the targets for this state and once more
        // for the real frame.
        later.viewSize = frame.viewSize;  // the same targets as the frame's
        g.onePixel = true;
        Draw(later);
        g.onePixel = false;
    }
    // Prepare's frame may be drawn on a thread of its own: the queue is left to the frames.
    if (!g.onePixel) g.ProcessReleases();
    g.EnsureTargets(frame.viewSize);
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    glViewport(0, 0, g.targetSize.x, g.targetSize.y);
    glDepthMask(GL_TRUE);
    if (frame.cameras.empty()) {
        // Nothing looks at the world: the sky colour rather than garbage.
        glm::vec4 c = frame.env.skyHorizonColor;
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    bool first = true;
    for (const CameraPass& pass : frame.cameras) {
        g.DrawCamera(pass, frame, first);
        first = false;
    }
    g.Compose();
    g.DrawUi(frame.ui);
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !g.reportedError) {
        g.reportedError = true;  // once: a broken call repeats every frame
        log::Error("GL error 0x{:x} while drawing a frame", e);
    }
}

namespace {

/// The transparent states, drawn fully transparent: the blends leave the pixel as it was.
const Material* BlendedMaterial(bool additive) {
    // The materials live until exit because the frames waiting in laterStates hold raw pointers to
    // them.
    static const std::shared_ptr<Material> materials[2] = {
        [] {
            auto m = std::make_shared<Material>();
            m->blend = BlendMode::Transparent;
            m->color = glm::vec4(0.0f);
            return m;
        }(),
        [] {
            auto m = std::make_shared<Material>();
            m->blend = BlendMode::Additive;
            m->color = glm::vec4(0.0f);
            return m;
        }()};
    return materials[additive ? 1 : 0].get();
}

}  // namespace

// Prepare calls this with one pass bit just before it draws that pass, and goes on only when it
// returns.
void GlBackend::AwaitFirstStates(std::function<void(unsigned part)> await) {
    impl_->firstReady = std::move(await);
}

// Draws frame 0 of PrepareFrames into one pixel, so that the driver meets the usual states before
// a real frame does, and queues the other frames for Draw to work off one at a time.
void GlBackend::Prepare() {
    Impl& g = *impl_;
    std::vector<FrameData> frames = PrepareFrames();
    g.onePixel = true;
    if (g.firstReady) {
        // One pass at a time, so that the wait before each covers only what that pass needs. The
        // transparent pass is absent because frame 0 has nothing transparent in it.
        for (unsigned pass : {kShadowPass, kEdgePass, kInterfacePass, kOpaquePass}) {
            g.firstReady(pass);
            g.passes = pass;
            Draw(frames.front());
        }
        // Must be restored, or the real frames would draw the last pass of the loop alone.
        g.passes = kAllPasses;
    } else {
        Draw(frames.front());
    }
    g.onePixel = false;
    frames.erase(frames.begin());
    g.laterStates = std::move(frames);
    g.firstAfterPrepare = true;
}

// Draws one of the prepared frames straight away, limited to `passes`. An index past the end does
// nothing. With onePixel set, Draw touches neither the release queue nor the leftover states.
void GlBackend::PrepareNow(unsigned passes, size_t frame) {
    Impl& g = *impl_;
    std::vector<FrameData> frames = PrepareFrames();
    if (frame >= frames.size()) return;
    g.passes = passes;
    g.onePixel = true;
    Draw(frames[frame]);
    g.onePixel = false;
    g.passes = kAllPasses;
}

// Builds five small frames. Frame 0 has shadow, opaque item, sky and interface; 1 and 2 have a
// transparent mesh, blended then additive; 3 and 4 have a quad in the same two blends.
std::vector<FrameData> GlBackend::PrepareFrames() {
    Impl& g = *impl_;
    std::vector<FrameData> frames(1);
    frames.reserve(kPrepareFrames);
    FrameData& f = frames.front();
    f.viewSize = viewSize();
    f.hasLight = true;
    CameraPass& pass = f.AddCamera();
    pass.projection = CameraProjection::Perspective(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 60.0f,
                                                    0.3f, 500.0f, glm::vec2(f.viewSize));
    pass.clear = CameraClear::Sky;
    DrawItem item;
    item.mesh = &g.skyQuad;
    item.material = Material::Default().get();
    // Two units along z, well inside the clip range of 0.3 to 500.
    item.model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2));
    pass.opaque = {item};
    pass.opaqueRuns = {{0, 1}};
    pass.shadow.enabled = true;
    pass.shadow.resolution = std::clamp(f.env.shadowResolution, 256, 4096);
    // The camera's own matrix stands in for the light's, so the caster lands in the shadow map
    // just as the item lands in the view.
    pass.shadow.lightViewProj = pass.projection.viewProjection();
    pass.shadow.casters = {item};
    pass.shadow.runs = {{0, 1}};
    // The interface's kinds of texture: pictures (sampled like the white one) and text pages.
    const Texture* textPage = EmptyTextPage().get();
    const glm::vec2 size(f.viewSize);
    for (const Texture* t : {static_cast<const Texture*>(Texture::White().get()), textPage}) {
        UiVertex v[4] = {};
        const glm::vec2 corners[4] = {{0, 0}, {size.x, 0}, size, {0, size.y}};
        for (int i = 0; i < 4; ++i) {
            v[i].position = corners[i];
            // Positions relative to the centre: for a 1280x720 view the first corner is (-640,
            // -360), and the rect below starts with the half size (640, 360).
            v[i].local = corners[i] - size * 0.5f;
            v[i].rect = glm::vec4(size * 0.5f, 4, 1);
            v[i].color = PackColor(glm::vec4(1.0f));
            const UiKind kind = t == textPage ? UiKind::Text : UiKind::RoundedRect;
            v[i].params = glm::vec4(static_cast<float>(kind), 0, 1, 0);
            v[i].params2 = glm::vec4(1, 0, 1, 1);
        }
        f.ui.AddQuad(t, v);
    }
    const CameraProjection projection = pass.projection;
    for (const bool mesh : {true, false})
        for (const bool additive : {false, true}) {
            FrameData& later = frames.emplace_back();
            later.viewSize = frames.front().viewSize;
            CameraPass& p = later.AddCamera();
            p.projection = projection;
            // With `Nothing` there is no sky to draw, and DrawCamera still clears the depth
            // because this is the frame's first camera.
            p.clear = CameraClear::Nothing;
            TransparentCommand c;
            c.isMesh = mesh;
            c.additive = additive;
            if (mesh) {
                c.mesh = item;
                c.mesh.material = BlendedMaterial(additive);
            } else {
                c.texture = ParticleDotTexture().get();
                c.quadCount = 1;
                // The texture coordinates come from the corners: (-1, 1) becomes (0, 1). The
                // vertex alpha of 0 makes both blends leave the target's colour as it is.
                for (const glm::vec2 corner : {glm::vec2(-1, -1), {1, -1}, {1, 1}, {-1, 1}})
                    p.quads.push_back(
                        {glm::vec3(corner, 2.0f), (corner + 1.0f) * 0.5f, glm::vec4(1, 1, 1, 0)});
            }
            p.transparent = {c};
        }
    return frames;
}

// Reads the whole window, bars included, as RGBA with the top row first. When it returns false,
// `rgba` is untouched although width and height are already set.
bool GlBackend::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    Impl& g = *impl_;
    if (g.beforeDraw) std::exchange(g.beforeDraw, nullptr)();
    width = g.drawable.x;
    height = g.drawable.y;
    // Widened before multiplying, so that a large window cannot overflow int.
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    // Each call returns and clears one recorded error, so it loops until none is left; the test
    // after the read then sees only the read's own.
    while (glGetError() != GL_NO_ERROR) {
    }  // an earlier error must not fail the read
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows come bottom first; images are written top first.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // With a height of 3, image row 0 is copied from GL row 2, row 1 from row 1 and row 2 from row
    // 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return true;
}

}  // namespace engine
