#pragma once
// Textures: RGBA or single-channel pixel grids (rows bottom first), loaded from PNG or JPEG
// through the asset database ("Sprites/Water"), or made in code (font atlases, copies).
// A picture read from a file keeps the file's bytes (a few kB) instead of its pixels (256 kB
// for 256 x 256) and decodes them when asked for: the driver holds its own copy once they are
// uploaded, and most pictures a scene loads are not on screen at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect/load_context.h"  // codec.h needs it first

#include "platform/assets/asset.h"
#include "platform/reflect/codec.h"
#include "platform/render/gpu_slot.h"

namespace engine {

enum class TextureFormat { RGBA8, R8 };
enum class TextureFilter { Linear, Nearest };
enum class TextureWrap { Repeat, Clamp };

/// Pixels for materials, sprites and text; uploaded to the backend when they change.
class Texture : public Asset {
  public:
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA8);

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    int bytesPerPixel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    /// Pixel bytes, rows bottom first; call MarkChanged after writing. Writable access makes
    /// the pixels the texture's own: they are no longer dropped and decoded again.
    std::vector<uint8_t>& pixels() {
        Restore();
        encoded_.clear();
        encoded_.shrink_to_fit();
        return pixels_;
    }
    const std::vector<uint8_t>& pixels() const {
        Restore();
        return pixels_;
    }
    /// Drops the pixels of a picture decoded from a file and not written since (the backend
    /// calls it once they are uploaded); pixels() decodes them again. Pixels made in code stay.
    void ReleasePixels() const;
    /// Bytes held on the CPU side: pixels, or the file's bytes they decode from.
    size_t MemoryBytes() const { return pixels_.capacity() + encoded_.capacity(); }
    /// RGBA of a pixel (R8 textures read as grey), for tests and tools.
    uint32_t PixelRGBA(int x, int y) const;
    /// Tells the renderer the pixels changed so it uploads them again.
    void MarkChanged() { ++version_; }
    uint64_t version() const { return version_; }
    /// Whether this is the stand-in for a texture that could not be loaded.
    bool isPlaceholder() const { return placeholder_; }

    /// A new texture with a copy of the pixels and settings.
    std::shared_ptr<Texture> Duplicate() const;

    /// One opaque white pixel (untextured drawing).
    static const std::shared_ptr<Texture>& White();
    /// Magenta stand-in for a missing or unreadable texture.
    static const std::shared_ptr<Texture>& Placeholder();
    /// Decodes PNG or JPEG bytes; null with `error` set when they do not decode.
    static std::shared_ptr<Texture> Decode(std::string_view bytes, std::string& error);
    /// Largest width or height decoded (16 K pixels of a side would take a gigabyte).
    static constexpr int kMaxSide = 4096;

    TextureFilter filter = TextureFilter::Linear;
    TextureWrap wrap = TextureWrap::Repeat;
    bool mipmaps = true;
    /// Backend copy (the renderer's business).
    mutable GpuSlot gpu;

  private:
    friend struct TextureFiles;
    /// Decodes encoded_ into pixels_ after ReleasePixels.
    void Restore() const;

    int width_, height_;
    TextureFormat format_;
    mutable std::vector<uint8_t> pixels_;
    /// The PNG or JPEG bytes the pixels came from; empty for pixels made or written in code.
    std::string encoded_;
    mutable bool released_ = false;
    uint64_t version_ = 1;
    bool placeholder_ = false;
};

/// Box-filters one mip level (`width` x `height`, `bytesPerPixel` channels) into the next, whose
/// sides are half as long, rounded down, and at least 1: the levels glGenerateMipmap makes.
/// Made on the CPU because a driver's own mipmap generation can compile a blit program of its
/// own on first use.
void NextMipLevel(const uint8_t* pixels, int width, int height, int bytesPerPixel,
                  std::vector<uint8_t>& out);

/// Loads a texture asset; a missing one is logged once and the magenta placeholder returned.
std::shared_ptr<Texture> LoadTextureOrPlaceholder(std::string_view path);

/// Logs `what` the first time it is seen (missing assets are reported once per run).
bool ReportMissingOnce(std::string_view what);
/// Forgets what was reported (tests).
void ResetMissingReports();

/// Texture fields ("@Sprites/Water"): a missing file becomes the placeholder, reported once.
template <>
struct Codec<std::shared_ptr<Texture>> {
    static bool Read(const Json& j, std::shared_ptr<Texture>& out, LoadContext& ctx,
                     std::string_view key);
    static Json Write(const std::shared_ptr<Texture>& v) { return WriteAssetRef(v); }
};

}  // namespace engine
