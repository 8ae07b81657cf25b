#pragma once
// Fonts (TrueType and OpenType through stb_truetype): glyphs are rendered once as signed
// distance fields into atlas textures, so text stays sharp at every size and can have an
// outline. "Fonts/LeagueSpartan-Black" loads Fonts/LeagueSpartan-Black.otf (or .ttf).
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/reflect/load_context.h"  // codec.h needs it first

#include "platform/assets/asset.h"
#include "platform/reflect/codec.h"
#include "platform/render/texture.h"

namespace engine {

/// Where text sits in its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// A font file with its glyph fields, made on first use of each character.
class Font : public Asset {
  public:
    /// Pixel size glyph fields are made at, and their distance range in those pixels.
    static constexpr float kBaseSize = 48.0f;
    static constexpr int kPadding = 6;

    /// Where a character's field is and how it sits on the line.
    struct Glyph {
        const Texture* atlas = nullptr;  ///< null: nothing to draw (spaces)
        glm::vec4 uv{0.0f};              ///< u0, v0, u1, v1
        glm::vec2 offset{0.0f};          ///< bottom-left of the quad from the pen, in ems
        glm::vec2 size{0.0f};            ///< quad size in ems
        float advance = 0.0f;            ///< in ems
        bool box = false;                ///< placeholder box (the font is missing)
    };

    Font();
    ~Font() override;
    /// A font from the bytes of a font file; null with `error` when they are not one.
    static std::shared_ptr<Font> FromBytes(std::string bytes, std::string& error);
    /// Stand-in for a missing font: every character is a magenta box.
    static const std::shared_ptr<Font>& Placeholder();
    /// The body font (Fonts/Quicksand-Bold), loaded on first use; the placeholder if missing.
    static std::shared_ptr<Font> Default();

    /// False for the placeholder.
    bool valid() const { return info_ != nullptr; }
    /// Line metrics in ems (descent is negative).
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    float lineGap() const { return lineGap_; }
    /// The glyph of a code point: this font's, else the wide-coverage fallback's (DejaVu).
    const Glyph& GetGlyph(uint32_t codepoint);
    /// Extra advance between two characters, in ems.
    float Kerning(uint32_t a, uint32_t b) const;
    /// Whether this font itself draws the code point.
    bool HasGlyph(uint32_t codepoint) const;
    /// Atlas pages made so far (tests and tools).
    const std::vector<std::shared_ptr<Texture>>& atlases() const { return pages_; }

  private:
    const Glyph* Rasterize(uint32_t codepoint);
    struct Info;
    std::string bytes_;
    Info* info_ = nullptr;
    float emScale_ = 1.0f;  ///< font units to ems
    float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0.0f;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    std::vector<std::shared_ptr<Texture>> pages_;
    int penX_ = 0, penY_ = 0, rowH_ = 0;
};

/// One glyph placed by a layout, in the rectangle's coordinates (origin bottom-left, y up).
struct PlacedGlyph {
    const Font::Glyph* glyph;
    glm::vec2 position;  ///< bottom-left of the quad
    glm::vec2 size;
    int line;
};

/// Laid-out text: glyphs, line widths, block size.
struct TextLayoutResult {
    std::vector<PlacedGlyph> glyphs;
    std::vector<float> lineWidths;
    glm::vec2 size{0.0f};  ///< width of the longest line, height of the block

    /// A line of the text being laid out: code points [begin, end).
    struct Line {
        size_t begin, end;
        float width;
    };
    /// The layout's working lists, kept with the result so laying it out again reuses them.
    std::u32string codepoints;
    std::vector<Line> lines;
};

/// Lays out UTF-8 text in a rectangle: lines at '\n', word wrapping when `wrap`, alignment.
TextLayoutResult LayoutText(Font& font, std::string_view text, float fontSize, glm::vec2 rectSize,
                            TextAnchor alignment, bool wrap, float lineSpacing = 1.0f);
/// The same into `out`, reusing its storage (the per-frame drawing path allocates nothing).
void LayoutText(Font& font, std::string_view text, float fontSize, glm::vec2 rectSize,
                TextAnchor alignment, bool wrap, float lineSpacing, TextLayoutResult& out);

/// Room in `r` to lay out a text of `bytes` bytes, and of 16 at least, without allocating
/// (the size LayoutText itself would grow its lists to).
void KeepLayoutRoom(TextLayoutResult& r, size_t bytes);

/// Decodes UTF-8 (bad bytes become U+FFFD).
std::u32string DecodeUtf8(std::string_view s);
/// The same into `out` (cleared first, storage kept).
void DecodeUtf8(std::string_view s, std::u32string& out);

/// Font fields ("@Fonts/Quicksand-Bold"): a missing file becomes the placeholder, reported once.
template <>
struct Codec<std::shared_ptr<Font>> {
    static bool Read(const Json& j, std::shared_ptr<Font>& out, LoadContext& ctx,
                     std::string_view key);
    static Json Write(const std::shared_ptr<Font>& v) { return WriteAssetRef(v); }
};

}  // namespace engine
