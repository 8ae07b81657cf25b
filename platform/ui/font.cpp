/*
 * Loads TrueType and OpenType fonts, draws their glyphs as distance fields into atlas pages on
 * demand, and lays out text with them. FromBytes checks the tables before stb_truetype may follow
 * their offsets. LayoutText decodes UTF-8, breaks lines and places quads, asking GetGlyph for each
 * character; the first request for a character goes through Rasterize and GlyphField, and later
 * ones come from glyphs_. Laying out text can therefore change the font and its atlas. Font
 * metrics are kept in em units and multiplied by the font size at layout. A font without info_ is
 * the placeholder, whose glyphs are plain boxes.
 */
#include "platform/ui/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"

namespace engine {

struct Font::Info {
    stbtt_fontinfo info;
};

namespace {
// A page holds about 150 glyph fields: every character of one language and ASCII. A 1,024²
// page was 90 % empty, and its pixels are kept twice (here and in the driver).
constexpr int kAtlasSize = 512;
constexpr const char* kDefaultFont = "Fonts/Quicksand-Bold";
constexpr const char* kFallbackFont = "Fonts/DejaVuSans";

// Signed distance field of a glyph (inside positive, 16 steps per pixel around 128), computed
// from its outline flattened into segments. stb_truetype's own field ignores the cubic
// curves of OpenType (CFF) fonts, which left holes in League Spartan.
std::vector<unsigned char> GlyphField(const stbtt_fontinfo& info, uint32_t cp, float scale, int& w,
                                      int& h, int& xoff, int& yoff) {
    int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    // A glyph without ink, such as a space, has an empty box. The empty result tells Rasterize to
    // keep only the advance; w, h and the offsets are not set.
    if (x1 <= x0 || y1 <= y0) return {};
    stbtt_vertex* verts = nullptr;
    int n = stbtt_GetGlyphShape(&info, glyph, &verts);
    if (n <= 0) return {};
    // Segments in bitmap space (y down), like the box above.
    struct Seg {
        glm::vec2 a, b;
    };
    std::vector<Seg> segs;
    glm::vec2 pen(0.0f), start(0.0f);
    // Font outlines have y up, so y is negated. This reverses the direction of every contour,
    // which the non-zero winding test below does not mind.
    auto P = [scale](float x, float y) { return glm::vec2(x * scale, -y * scale); };
    for (int i = 0; i < n; ++i) {
        const stbtt_vertex& v = verts[i];
        glm::vec2 to = P(v.x, v.y);
        switch (v.type) {
            case STBTT_vmove:
                // Closes the previous contour if its last point is not its first; an open one
                // would upset the winding count. Before the first contour both points are zero, so
                // nothing is added.
                if (pen != start) segs.push_back({pen, start});
                start = pen = to;
                break;
            case STBTT_vline:
                segs.push_back({pen, to});
                pen = to;
                break;
            case STBTT_vcurve: {
                // Control polygon lengths of 5 and 4 pixels give (5 + 4) / 2 = 4.5, cut to 4
                // segments. The lower limit of 1 keeps tiny curves from vanishing and opening the
                // contour.
                glm::vec2 c = P(v.cx, v.cy);
                // About one segment per two pixels of the control polygon is smooth enough.
                const int k = std::clamp(
                    static_cast<int>((glm::length(c - pen) + glm::length(to - c)) / 2), 1, 8);
                // Each piece starts exactly where the last one ended, so no gap appears for a
                // pixel row to slip through. The pen stays at the curve's start until the loop is
                // done, as every point is computed from it.
                for (int j = 1; j <= k; ++j) {
                    float t = static_cast<float>(j) / k, u = 1 - t;
                    glm::vec2 q = u * u * pen + 2 * u * t * c + t * t * to;
                    segs.push_back({j == 1 ? pen : segs.back().b, q});
                }
                pen = to;
                break;
            }
            case STBTT_vcubic: {
                glm::vec2 c1 = P(v.cx, v.cy), c2 = P(v.cx1, v.cy1);
                const int k = std::clamp(
                    static_cast<int>(
                        (glm::length(c1 - pen) + glm::length(c2 - c1) + glm::length(to - c2)) / 2),
                    1, 10);
                for (int j = 1; j <= k; ++j) {
                    float t = static_cast<float>(j) / k, u = 1 - t;
                    glm::vec2 q =
                        u * u * u * pen + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * to;
                    segs.push_back({j == 1 ? pen : segs.back().b, q});
                }
                pen = to;
                break;
            }
            default:
                break;
        }
    }
    // The last contour has no following move to close it.
    if (pen != start) segs.push_back({pen, start});
    stbtt_FreeShape(&info, verts);

    const int pad = Font::kPadding;
    // The padding on each side leaves room for the field to fade out beyond the outline. The
    // offsets move by the same amount, so the glyph stays in place.
    w = x1 - x0 + 2 * pad;
    h = y1 - y0 + 2 * pad;
    xoff = x0 - pad;
    yoff = y0 - pad;
    std::vector<unsigned char> out(static_cast<size_t>(w) * h);
    // A pixel on the outline gets 128, one `pad` pixels outside gets 0, and one `pad` pixels
    // inside would get 256 and is clamped to 255.
    const float perPixel = 128.0f / pad;
    const float reach = static_cast<float>(pad) + 1.0f;  // farther than this clamps anyway
    // Squared distance to the outline: each segment visits only the pixels within `reach` of
    // its bounds, since a farther one cannot lower a pixel's distance below reach.
    std::vector<float> best(out.size(), reach * reach);
    for (const Seg& sg : segs) {
        const glm::vec2 lo = glm::min(sg.a, sg.b) - reach, hi = glm::max(sg.a, sg.b) + reach;
        // Pixel x's centre is x + xoff + 0.5.
        const int xa = std::max(0, static_cast<int>(std::floor(lo.x - xoff - 0.5f)));
        const int xb = std::min(w - 1, static_cast<int>(std::ceil(hi.x - xoff - 0.5f)));
        const int ya = std::max(0, static_cast<int>(std::floor(lo.y - yoff - 0.5f)));
        const int yb = std::min(h - 1, static_cast<int>(std::ceil(hi.y - yoff - 0.5f)));
        const glm::vec2 ab = sg.b - sg.a;
        const float len2 = glm::dot(ab, ab);
        for (int y = ya; y <= yb; ++y) {
            float* row = best.data() + static_cast<size_t>(y) * w;
            const float py = static_cast<float>(y + yoff) + 0.5f;
            for (int x = xa; x <= xb; ++x) {
                glm::vec2 ap = glm::vec2(static_cast<float>(x + xoff) + 0.5f, py) - sg.a;
                // The nearest point of the segment, as a fraction of its length. A segment of zero
                // length is treated as a point, which avoids dividing by zero.
                float t = len2 > 0 ? std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
                glm::vec2 d = ap - ab * t;
                row[x] = std::min(row[x], glm::dot(d, d));
            }
        }
    }
    std::vector<std::pair<float, int>> crossings;
    for (int y = 0; y < h; ++y) {
        float py = static_cast<float>(y + yoff) + 0.5f;
        // The test below counts an end lying exactly on the row as above or below, not both, so a
        // corner shared by two edges is not counted twice. Horizontal edges never pass it, so the
        // division by the height difference is never by zero.
        crossings.clear();
        // Non-zero winding along the row: where each edge crosses it, and which way.
        for (const Seg& sg : segs)
            if ((sg.a.y <= py) != (sg.b.y <= py))
                crossings.emplace_back(
                    sg.a.x + (py - sg.a.y) / (sg.b.y - sg.a.y) * (sg.b.x - sg.a.x),
                    sg.b.y > sg.a.y ? 1 : -1);
        std::sort(crossings.begin(), crossings.end());
        // The winding right of a pixel is `total - passed`. For a ring crossed at 2 (+1), 4 (-1),
        // 8 (+1) and 10 (-1), the total is 0: x = 3 gives -1 and is inside, x = 6 gives 0 and is
        // in the hole, and x = 9 gives -1 and is inside again.
        int total = 0;
        for (auto& c : crossings)
            total += c.second;
        size_t next = 0;
        int passed = 0;  // winding of crossings left of the pixel
        for (int x = 0; x < w; ++x) {
            const float px = static_cast<float>(x + xoff) + 0.5f;
            // Pixels and crossings both run left to right, so `next` never has to go back within a
            // row.
            while (next < crossings.size() && crossings[next].first <= px)
                passed += crossings[next++].second;
            const size_t i = static_cast<size_t>(y) * w + x;
            float dist = std::sqrt(best[i]) * (total - passed != 0 ? 1.0f : -1.0f);
            out[i] = static_cast<unsigned char>(std::clamp(128.0f + dist * perPixel, 0.0f, 255.0f));
        }
    }
    return out;
}

uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t U16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// stb_truetype trusts every offset in the file; a truncated or scribbled font would make it
// read past the end. What it reads is checked here against the file's size first: the table
// directory, the tables it needs, the cmap subtables and (TrueType outlines) every glyph's
// place in glyf. Returns what is wrong, or "".
std::string CheckTables(std::string_view bytes, int offset) {
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    // Sums are made in 64 bits, because two 32-bit values from the file could wrap around and pass
    // the test.
    const uint64_t size = bytes.size();
    if (offset < 0 || uint64_t(offset) + 12 > size) return "truncated header";
    const unsigned char* dir = base + offset;
    const uint32_t numTables = U16(dir + 4);
    // The header takes 12 bytes and each directory record 16: tag, checksum, offset and length.
    if (uint64_t(offset) + 12 + 16ull * numTables > size) return "truncated table directory";
    struct Table {
        uint64_t offset = 0, length = 0;
        bool present = false;
    };
    auto find = [&](const char* tag) {
        Table t;
        for (uint32_t i = 0; i < numTables; ++i) {
            const unsigned char* rec = dir + 12 + 16 * i;
            if (std::memcmp(rec, tag, 4) != 0) continue;
            t = {U32(rec + 8), U32(rec + 12), true};
            break;
        }
        return t;
    };
    // Must come before the tables are read. Once each lies within the file, the checks below only
    // have to compare with the table's own length.
    for (uint32_t i = 0; i < numTables; ++i) {
        const unsigned char* rec = dir + 12 + 16 * i;
        if (uint64_t(U32(rec + 8)) + U32(rec + 12) > size)
            return fmt::format("table '{}' runs past the end of the file",
                               std::string(reinterpret_cast<const char*>(rec), 4));
    }
    const Table head = find("head"), hhea = find("hhea"), hmtx = find("hmtx"), cmap = find("cmap"),
                maxp = find("maxp"), glyf = find("glyf"), loca = find("loca"), cff = find("CFF ");
    // The minimum lengths cover the fields read below: two bytes at 50 in head, at 34 in hhea and
    // at 4 in maxp.
    if (!head.present || head.length < 54) return "no usable 'head' table";
    if (!hhea.present || hhea.length < 36) return "no usable 'hhea' table";
    if (!maxp.present || maxp.length < 6) return "no usable 'maxp' table";
    if (!hmtx.present) return "no 'hmtx' table";
    if (!cmap.present || cmap.length < 4) return "no usable 'cmap' table";
    const uint32_t numMetrics = U16(base + hhea.offset + 34);
    if (hmtx.length < 4ull * numMetrics) return "'hmtx' is shorter than 'hhea' says";
    const uint32_t subtables = U16(base + cmap.offset + 2);
    if (cmap.length < 4 + 8ull * subtables) return "truncated 'cmap'";
    for (uint32_t i = 0; i < subtables; ++i) {
        // Each cmap record takes 8 bytes after a 4-byte header, with the subtable's offset in its
        // second half, counted from the start of cmap.
        const uint64_t at = U32(base + cmap.offset + 4 + 8 * i + 4);
        if (at + 4 > cmap.length) return "a 'cmap' subtable lies outside the table";
        const unsigned char* sub = base + cmap.offset + at;
        const uint16_t format = U16(sub);
        // Formats below 8 give their length in 16 bits after the format, 8 to 13 in 32 bits
        // after a reserved word, 14 in 32 bits after the format.
        uint64_t len = U16(sub + 2);
        // When the longer length field itself would lie outside the table, the huge value makes
        // the next check fail instead of reading it.
        if (format == 14) len = at + 6 <= cmap.length ? U32(sub + 2) : ~0u;
        if (format >= 8 && format <= 13) len = at + 8 <= cmap.length ? U32(sub + 4) : ~0u;
        if (at + len > cmap.length) return "a 'cmap' subtable runs past its table";
    }
    const uint32_t numGlyphs = U16(base + maxp.offset + 4);
    if (glyf.present) {
        if (!loca.present) return "'glyf' without 'loca'";
        const bool longOffsets = U16(base + head.offset + 50) != 0;
        const uint64_t entry = longOffsets ? 4 : 2;
        if (loca.length < entry * (numGlyphs + 1ull)) return "'loca' is shorter than 'maxp' says";
        // loca has one entry more than there are glyphs, as each glyph ends where the next begins,
        // so the loop includes numGlyphs. Short entries hold half the offset: 100 means byte 200.
        // An offset equal to the length of glyf is valid and marks an empty glyph at the end.
        for (uint32_t g = 0; g <= numGlyphs; ++g) {
            const unsigned char* e = base + loca.offset + entry * g;
            const uint64_t at = longOffsets ? U32(e) : 2ull * U16(e);
            if (at > glyf.length) return "a glyph lies outside 'glyf'";
        }
    } else if (!cff.present) {
        return "neither 'glyf' nor 'CFF ' outlines";
    }
    return "";
}

Font* FallbackFont() {
    // Loaded once, on the first character a font lacks; kept for the run.
    static std::shared_ptr<Font> f = [] {
        // The result is kept even when it is null, so a missing fallback is not looked for again.
        auto loaded = AssetDb::Get().Load<Font>(kFallbackFont);
        if (!loaded) ReportMissingOnce(fmt::format("fallback font {} is missing", kFallbackFont));
        return loaded;
    }();
    return f.get();
}
}  // namespace

Font::Font() = default;
Font::~Font() {
    delete info_;
}

std::shared_ptr<Font> Font::FromBytes(std::string bytes, std::string& error) {
    auto f = std::make_shared<Font>();
    // stb_truetype keeps a pointer to the data and not a copy, so the bytes move into the font
    // first and must stay unchanged as long as info_ is used.
    f->bytes_ = std::move(bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(f->bytes_.data());
    if (f->bytes_.size() < 16) {  // the header of a font, or of a collection and its first entry
        error = "not a TrueType or OpenType font";
        return nullptr;
    }
    // Index 0 picks the first font of a collection; a plain font file has its tables at offset 0.
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0) {
        error = "not a TrueType or OpenType font";
        return nullptr;
    }
    error = CheckTables(f->bytes_, offset);
    if (!error.empty()) {
        error = "damaged font: " + error;
        return nullptr;
    }
    auto* info = new Info();
    if (!stbtt_InitFont(&info->info, data, offset)) {
        delete info;
        error = "not a TrueType or OpenType font";
        return nullptr;
    }
    f->info_ = info;
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info->info, &asc, &desc, &gap);
    // Converts font units to ems. With 1000 units per em, an ascent of 800 becomes 0.8, which is
    // 16 pixels at font size 20.
    f->emScale_ = stbtt_ScaleForMappingEmToPixels(&info->info, 1.0f);
    f->ascent_ = static_cast<float>(asc) * f->emScale_;
    f->descent_ = static_cast<float>(desc) * f->emScale_;
    f->lineGap_ = static_cast<float>(gap) * f->emScale_;
    return f;
}

const std::shared_ptr<Font>& Font::Placeholder() {
    static const std::shared_ptr<Font> f = [] {
        // Without info_, it has no glyphs of its own and no kerning, and GetGlyph gives it boxes.
        auto p = std::make_shared<Font>();
        p->path = "(missing)";
        return p;
    }();
    return f;
}

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> f;
    if (!f) {
        f = AssetDb::Get().Load<Font>(kDefaultFont);
        if (!f) {
            ReportMissingOnce(
                fmt::format("font {} is missing: text drawn as magenta boxes", kDefaultFont));
            // The placeholder is kept as the default too, so a failed load is not tried again on
            // each call.
            f = Placeholder();
        }
    }
    return f;
}

bool Font::HasGlyph(uint32_t cp) const {
    // Index 0 is the font's glyph for missing characters, so it counts as not having one.
    return info_ && stbtt_FindGlyphIndex(&info_->info, static_cast<int>(cp)) != 0;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    if (!info_) return 0.0f;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&info_->info, static_cast<int>(a),
                                                            static_cast<int>(b))) *
           emScale_;
}

const Font::Glyph& Font::GetGlyph(uint32_t cp) {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    // The placeholder's box, in ems: at font size 20 it is 9.6 wide and 14 high with an advance of
    // 12. Whitespace advances but draws nothing.
    if (!info_) {
        Glyph g;
        g.box = cp != ' ' && cp != '\t' && cp != '\n';
        g.offset = {0.06f, 0.0f};
        g.size = g.box ? glm::vec2(0.48f, 0.7f) : glm::vec2(0.0f);
        g.advance = 0.6f;
        return glyphs_.emplace(cp, g).first->second;
    }
    if (!HasGlyph(cp) && cp > ' ') {
        Font* fb = FallbackFont();
        // The test against `this` keeps the fallback from asking itself. The copied glyph still
        // refers to the fallback's atlas page, which works because that font is never released
        // during the run.
        if (fb && fb != this && fb->HasGlyph(cp)) {
            // Same metrics as the fallback's own glyph; this font's map keeps the copy.
            return glyphs_.emplace(cp, fb->GetGlyph(cp)).first->second;
        }
    }
    // A character missing from both fonts ends here as well and is drawn with this font's own
    // missing-character glyph.
    return *Rasterize(cp);
}

const Font::Glyph* Font::Rasterize(uint32_t cp) {
    Glyph g;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info_->info, static_cast<int>(cp), &adv, &lsb);
    g.advance = static_cast<float>(adv) * emScale_;
    // Every glyph is drawn once at kBaseSize, and its offset and size are divided by kBaseSize
    // below, so one field serves all font sizes.
    float scale = stbtt_ScaleForMappingEmToPixels(&info_->info, kBaseSize);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<unsigned char> sdf = GlyphField(info_->info, cp, scale, w, h, xoff, yoff);
    if (!sdf.empty()) {
        // A field larger than a page is not drawn; the glyph keeps its advance, so the text around
        // it stays in place.
        if (w + 1 > kAtlasSize || h + 1 > kAtlasSize) return &glyphs_.emplace(cp, g).first->second;
        // Pages fill in rows from left to right, with one pixel between fields so that filtering
        // does not mix neighbours. At penX_ 480, a field 40 wide needs 521 of 512 pixels and
        // starts a new row; if that row began at 1 and was 50 high, the next begins at 52.
        if (pages_.empty() || penX_ + w + 1 > kAtlasSize) {
            penX_ = 1;
            penY_ += rowH_ + 1;
            rowH_ = 0;
        }
        // Tested after the row change, since moving to a new row may have used up the page's
        // height. Only the last page is filled, and earlier ones stay in pages_ because glyphs
        // point to their textures.
        if (pages_.empty() || penY_ + h + 1 > kAtlasSize) {
            auto page = std::make_shared<Texture>(kAtlasSize, kAtlasSize, TextureFormat::R8);
            page->mipmaps = false;
            page->wrap = TextureWrap::Clamp;
            page->path = path + " (glyphs)";
            pages_.push_back(page);
            penX_ = penY_ = 1;
            rowH_ = 0;
        }
        Texture& atlas = *pages_.back();
        for (int y = 0; y < h; ++y)  // field rows top first, atlas rows bottom first
            std::memcpy(
                &atlas.pixels()[static_cast<size_t>(penY_ + h - 1 - y) * kAtlasSize + penX_],
                sdf.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w));
        atlas.MarkChanged();
        g.atlas = &atlas;
        // Left, bottom, right and top as fractions of the page.
        g.uv = glm::vec4(static_cast<float>(penX_), static_cast<float>(penY_),
                         static_cast<float>(penX_ + w), static_cast<float>(penY_ + h)) /
               static_cast<float>(kAtlasSize);
        // The field's lower edge relative to the baseline, with y up. A yoff of -30 and a height
        // of 36 put it 6 pixels below, so the offset is -6 / kBaseSize.
        g.offset = glm::vec2(static_cast<float>(xoff), -static_cast<float>(yoff + h)) / kBaseSize;
        g.size = glm::vec2(static_cast<float>(w), static_cast<float>(h)) / kBaseSize;
        penX_ += w + 1;
        rowH_ = std::max(rowH_, h);
    }
    return &glyphs_.emplace(cp, g).first->second;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    DecodeUtf8(s, out);
    return out;
}

namespace {
// A layout's lists grow to a power of two, at least 16, in one step: a counter or label that
// grows by a few characters later in play lays out in the storage its first layout took, and
// a first layout takes each list in one allocation (where pushing would grow it several
// times). Storage that already fits is left as it is, so a short text in a string's own
// buffer stays there.
template <class List>
void Fit(List& list, size_t n) {
    // A request for 5 reserves 16 and one for 20 reserves 32.
    if (list.capacity() < n) list.reserve(std::max<size_t>(std::bit_ceil(n), 16));
}
}  // namespace

void KeepLayoutRoom(TextLayoutResult& r, size_t bytes) {
    // A label is often given its words later, or longer ones: room for 16 at least.
    bytes = std::max<size_t>(bytes, 16);
    // The byte count is an upper limit for code points, and so for glyphs, which makes it usable
    // before the text is decoded.
    Fit(r.codepoints, bytes);
    Fit(r.glyphs, bytes);
    Fit(r.lines, 1);
    Fit(r.lineWidths, 1);
}

void DecodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    Fit(out, s.size());  // at most one code point per byte
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length. For C3 A9 it is 2: the mask 0x7F >> 2 leaves
        // 3 of the first byte, and 3 << 6 | 0x29 is U+00E9. Bytes that cannot start a character
        // give 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok &= (cc & 0xC0) == 0x80;
            cp = cp << 6 | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // A broken sequence uses up one byte only, so what follows its lead byte is not lost: E2
        // 41 42 gives U+FFFD, A and B.
        i += ok ? static_cast<size_t>(len) : 1;
    }
}

TextLayoutResult LayoutText(Font& font, std::string_view text, float fontSize, glm::vec2 rectSize,
                            TextAnchor alignment, bool wrap, float lineSpacing) {
    TextLayoutResult r;
    LayoutText(font, text, fontSize, rectSize, alignment, wrap, lineSpacing, r);
    return r;
}

void LayoutText(Font& font, std::string_view text, float fontSize, glm::vec2 rectSize,
                TextAnchor alignment, bool wrap, float lineSpacing, TextLayoutResult& r) {
    // The lists are emptied but keep their storage, so a result passed in again can be laid out
    // without allocating.
    r.glyphs.clear();
    r.lineWidths.clear();
    r.size = glm::vec2(0.0f);
    using Line = TextLayoutResult::Line;
    std::u32string& cps = r.codepoints;
    std::vector<Line>& lines = r.lines;
    DecodeUtf8(text, cps);
    lines.clear();
    Fit(lines, 1);
    // Break into lines: hard breaks, then greedy word wrapping within the width.
    auto advance = [&](size_t i) {
        float a = font.GetGlyph(cps[i]).advance;
        if (i + 1 < cps.size()) a += font.Kerning(cps[i], cps[i + 1]);
        return a * fontSize;
    };
    size_t start = 0;
    // The end itself is included, so an empty text gives one empty line, and a text ending in a
    // line break gives an empty last line.
    while (start <= cps.size()) {
        size_t end = start;
        while (end < cps.size() && cps[end] != '\n')
            ++end;
        // [start, end) is one paragraph.
        size_t ls = start;
        float w = 0;
        size_t lastSpace = std::string::npos;
        float widthAtSpace = 0;
        for (size_t i = start; i < end; ++i) {
            float a = advance(i);
            if (cps[i] == ' ') {
                lastSpace = i;
                // The width before the space is added, as a line broken here ends in front of it.
                widthAtSpace = w;
            }
            // The small tolerance keeps rounding from wrapping a text that just fits. Requiring i
            // > ls leaves at least one character on each line, so even a rectangle of zero width
            // makes progress.
            if (wrap && w + a > rectSize.x + 0.01f && i > ls) {
                if (lastSpace != std::string::npos && lastSpace >= ls) {
                    // With characters 10 wide and a width of 50, "abc def" overflows at e: the
                    // line "abc" is stored with width 30, the space is dropped, and the new line
                    // starts at d with w measured again as 20 for "de".
                    lines.push_back({ls, lastSpace, widthAtSpace});
                    ls = lastSpace + 1;
                    w = 0;
                    for (size_t k = ls; k <= i; ++k)
                        w += advance(k);
                } else {
                    // A word longer than the line is cut in front of the character that does not
                    // fit.
                    lines.push_back({ls, i, w});
                    ls = i;
                    w = a;
                }
                lastSpace = std::string::npos;
                continue;
            }
            w += a;
        }
        lines.push_back({ls, end, w});
        if (end >= cps.size()) break;
        start = end + 1;
    }
    // Trailing spaces do not count for alignment.
    for (Line& l : lines)
        while (l.end > l.begin && cps[l.end - 1] == ' ') {
            l.width -= advance(l.end - 1);
            --l.end;
        }

    Fit(r.glyphs, cps.size());
    Fit(r.lineWidths, lines.size());
    float lineH = (font.ascent() - font.descent() + font.lineGap()) * fontSize * lineSpacing;
    // Descent is negative, so subtracting it gives the full line height. With 0.8, -0.2 and a gap
    // of 0.1 at size 20, lines are 22 apart and three of them take 20 + 2 * 22 = 64; the gap after
    // the last is left out.
    float blockH = (font.ascent() - font.descent()) * fontSize +
                   static_cast<float>(lines.size() > 0 ? lines.size() - 1 : 0) * lineH;
    // Anchors count by rows of three from the top left, so 5 means column 2 and row 1: right and
    // middle. In a rectangle 100 high, a block of 64 then has its top at (100 + 64) / 2 = 82.
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    float top = row == 0 ? rectSize.y : row == 1 ? (rectSize.y + blockH) * 0.5f : blockH;
    float baseline = top - font.ascent() * fontSize;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float x = col == 0 ? 0.0f : col == 1 ? (rectSize.x - l.width) * 0.5f : rectSize.x - l.width;
        float y = baseline - static_cast<float>(li) * lineH;
        for (size_t i = l.begin; i < l.end; ++i) {
            const Font::Glyph& g = font.GetGlyph(cps[i]);
            // Characters without a picture add no quad but still move x. The entries point to
            // glyphs held by the font, so the font must outlive the result.
            if (g.atlas || g.box)
                r.glyphs.push_back({&g, glm::vec2(x, y) + g.offset * fontSize, g.size * fontSize,
                                    static_cast<int>(li)});
            x += advance(i);
        }
        r.lineWidths.push_back(l.width);
        r.size.x = std::max(r.size.x, l.width);
    }
    r.size.y = blockH;
}

namespace {
// The initializer runs at program start for its side effect: it teaches the asset database to load
// these file types. The loader returns null on failure and leaves the choice of a substitute to
// its callers.
[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<Font>(
        {".ttf", ".otf"}, [](const std::string& file, const std::string& path) {
            auto bytes = AssetDb::Get().ReadFile(file);
            if (!bytes) return std::shared_ptr<Font>();
            std::string error;
            auto f = Font::FromBytes(std::move(*bytes), error);
            if (!f) ReportMissingOnce(fmt::format("font {}: {}", path, error));
            return f;
        });
    return true;
}();
}  // namespace

bool Codec<std::shared_ptr<Font>>::Read(const Json& j, std::shared_ptr<Font>& out, LoadContext&,
                                        std::string_view) {
    // A reference that cannot be loaded becomes the shared placeholder, so its text stays visible
    // as boxes.
    return ReadAssetRef(j, out, [](std::string_view p) {
        std::shared_ptr<Font> f = AssetDb::Get().Load<Font>(p);
        if (f) return f;
        ReportMissingOnce(
            fmt::format("font {} is missing or damaged: text drawn as magenta boxes", p));
        return Font::Placeholder();
    });
}

}  // namespace engine
