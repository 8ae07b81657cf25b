/*
 * Holds pictures on the CPU side and moves them between two states: pixels present, or released
 * with just the file's bytes kept. Decode turns file bytes into RGBA rows, bottom first;
 * TextureFiles::Load decodes a file once to prove it readable, stores its bytes and releases the
 * pixels, and Restore decodes them again when a reader needs them. The rest makes mip levels, the
 * shared white and magenta textures, and error reports that are logged once per message.
 */
#include "platform/render/texture.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"

namespace engine {

// Sides below 1 become 1, so a new texture has at least one pixel to index. The pixels start as
// zeros.
Texture::Texture(int width, int height, TextureFormat format)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1), format_(format) {
    pixels_.assign(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
}

// Packs a pixel as 0xRRGGBBAA. An R8 value of 0x80 reads as 0x808080FF, grey and opaque; a
// position outside the texture reads as 0.
uint32_t Texture::PixelRGBA(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    Restore();
    size_t i = (static_cast<size_t>(y) * width_ + x) * bytesPerPixel();
    if (format_ == TextureFormat::R8) {
        uint32_t g = pixels_[i];
        return g << 24 | g << 16 | g << 8 | 0xFF;
    }
    return uint32_t(pixels_[i]) << 24 | uint32_t(pixels_[i + 1]) << 16 |
           uint32_t(pixels_[i + 2]) << 8 | pixels_[i + 3];
}

std::shared_ptr<Texture> Texture::Duplicate() const {
    // A released texture has an empty pixels_, so it is decoded before the copy is taken.
    Restore();
    auto t = std::make_shared<Texture>(width_, height_, format_);
    t->pixels_ = pixels_;
    // With the file's bytes the copy can release and restore its pixels too. Its version and
    // backend slot start afresh.
    t->encoded_ = encoded_;
    t->filter = filter;
    t->wrap = wrap;
    t->mipmaps = mipmaps;
    t->path = path;
    return t;
}

// Each output texel is the mean of a 2 x 2 block, and the + 2 rounds it to nearest. A 5 x 1 level
// becomes 2 x 1: output texel 1 reads source texels 2 and 3, both twice because dy is 0, and
// values 10 and 13 give (46 + 2) / 4 = 12. Source texel 4 is not read.
void NextMipLevel(const uint8_t* pixels, int width, int height, int bytesPerPixel,
                  std::vector<uint8_t>& out) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * bpp);
    // A side of 1 stays 1: its texel is read twice. An odd side's last texel drops out, as
    // the driver's half-size blit does.
    const int dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
    const size_t row = static_cast<size_t>(width) * bpp;
    for (int y = 0; y < h; ++y) {
        const uint8_t* r0 = pixels + static_cast<size_t>(y * (dy + 1)) * row;
        const uint8_t* r1 = r0 + static_cast<size_t>(dy) * row;
        uint8_t* o = out.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * bpp;
        for (int x = 0; x < w; ++x) {
            const size_t a = static_cast<size_t>(x * (dx + 1)) * bpp;
            const size_t b = a + static_cast<size_t>(dx) * bpp;
            for (size_t c = 0; c < bpp; ++c)
                o[static_cast<size_t>(x) * bpp + c] =
                    static_cast<uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
        }
    }
}

const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> t = [] {
        // Sampled like the pictures drawn beside it (2 x 2, mip levels, linear, repeat), so
        // the driver meets no sampler state of its own for untextured drawing: llvmpipe
        // compiles a program variant for each state it meets.
        auto w = std::make_shared<Texture>(2, 2);
        std::memset(w->pixels_.data(), 0xFF, w->pixels_.size());
        w->path = "(white)";
        return w;
    }();
    return t;
}

const std::shared_ptr<Texture>& Texture::Placeholder() {
    static const std::shared_ptr<Texture> t = [] {
        auto m = std::make_shared<Texture>(1, 1);
        const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};
        std::memcpy(m->pixels_.data(), magenta, 4);
        m->mipmaps = false;
        m->filter = TextureFilter::Nearest;
        m->placeholder_ = true;
        m->path = "(missing)";
        return m;
    }();
    return t;
}

std::shared_ptr<Texture> Texture::Decode(std::string_view bytes, std::string& error) {
    int w = 0, h = 0, n = 0;
    // A small file can claim a huge picture: its size is checked before anything is decoded.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                               static_cast<int>(bytes.size()), &w, &h, &n)) {
        const char* why = stbi_failure_reason();
        error = why ? why : "cannot decode";
        return nullptr;
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        error = fmt::format("{} x {} pixels, larger than the {} x {} a texture may have", w, h,
                            kMaxSide, kMaxSide);
        return nullptr;
    }
    // The last argument asks for four channels whatever the file holds, which matches the RGBA8
    // texture made below; n receives the file's own count.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = why ? why : "cannot decode";
        return nullptr;
    }
    auto t = std::make_shared<Texture>(w, h);
    // Files store the top row first; textures keep the bottom row first.
    const size_t row = static_cast<size_t>(w) * 4;
    // With h = 3, file row 0 lands in row 2 and file row 2 in row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(t->pixels_.data() + static_cast<size_t>(h - 1 - y) * row, data + y * row, row);
    stbi_image_free(data);
    return t;
}

namespace {
struct Reported {
    std::mutex mutex;
    std::set<std::string, std::less<>> seen;
};
// Built on first use, so a report made while other files' globals are still being set up finds it
// ready.
Reported& TheReported() {
    static Reported r;
    return r;
}
}  // namespace

// The whole message is the key: one path failing with two different errors is logged twice.
// Returns true when it logged.
bool ReportMissingOnce(std::string_view what) {
    Reported& r = TheReported();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.seen.count(what)) return false;
    r.seen.emplace(what);
    log::Error("{}", what);
    return true;
}

void ResetMissingReports() {
    Reported& r = TheReported();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.seen.clear();
}

struct TextureFiles {
    // Decoded once here so a file that does not decode is the placeholder from the start;
    // the pixels are dropped at once and decoded again when drawn.
    static std::shared_ptr<Texture> Load(const std::string& file, const std::string& path) {
        auto bytes = AssetDb::Get().ReadFile(file);
        if (!bytes) return nullptr;
        std::string error;
        auto t = Texture::Decode(*bytes, error);
        if (!t) {
            ReportMissingOnce(fmt::format("texture {} does not decode: {}", path, error));
            return nullptr;
        }
        // The bytes must be in place before ReleasePixels, which does nothing while encoded_ is
        // empty.
        t->encoded_ = std::move(*bytes);
        t->encoded_.shrink_to_fit();
        t->ReleasePixels();
        return t;
    }
};

void Texture::ReleasePixels() const {
    if (encoded_.empty() || released_) return;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, which
    // MemoryBytes counts.
    std::vector<uint8_t>().swap(pixels_);
    released_ = true;
}

void Texture::Restore() const {
    if (!released_) return;
    // Cleared before decoding, so a failure is not tried again at each access; the zeroed pixels
    // at the end then stay until the next release.
    released_ = false;
    std::string error;
    auto again = Decode(encoded_, error);
    // Callers index by width_ and height_, so pixels of another size are not accepted.
    if (again && again->width_ == width_ && again->height_ == height_) {
        pixels_ = std::move(again->pixels_);
        return;
    }
    // The same bytes decoded at load: only memory running out ends here.
    ReportMissingOnce(fmt::format("texture {} does not decode again: {}", path, error));
    pixels_.assign(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
}

namespace {
[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<Texture>({".png", ".jpg"}, TextureFiles::Load);
    return true;
}();
}  // namespace

std::shared_ptr<Texture> LoadTextureOrPlaceholder(std::string_view path) {
    if (auto t = AssetDb::Get().Load<Texture>(path)) return t;
    ReportMissingOnce(fmt::format("texture {} is missing: drawn magenta", path));
    return Texture::Placeholder();
}

bool Codec<std::shared_ptr<Texture>>::Read(const Json& j, std::shared_ptr<Texture>& out,
                                           LoadContext&, std::string_view) {
    return ReadAssetRef(j, out, LoadTextureOrPlaceholder);
}

}  // namespace engine
