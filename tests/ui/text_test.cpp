/*
 * Checks text from font bytes to placed glyphs: loading and refusing font files, glyph images in
 * atlas pages, wrapping and alignment, layouts kept by Text components, and UTF-8 decoding. Layout
 * tests take a font from the asset database and either call LayoutText directly or go through a
 * Text component in a scene. File tests build fonts from raw bytes or load them through the codec.
 * The asset root and the log switches are process-wide state, so the order in which a test sets,
 * reads and restores them matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/asset_db.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "test_support.h"

namespace {

using engine::Font;
using engine::TextAnchor;

class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        // The root must be set before the load, since the font's path is resolved against it.
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        body = engine::AssetDb::Get().Load<Font>("Fonts/Quicksand-Bold");
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can
        // dereference the font without checking it again.
        ASSERT_TRUE(body && body->valid());
    }
    std::shared_ptr<Font> body;
};

TEST_F(Fonts, WrapsAtWordsWithinTheWidth) {
    float word =
        engine::LayoutText(*body, "wide", 40, {1e6f, 100}, TextAnchor::UpperLeft, false).size.x;
    // The space is measured as what is left of two words once both are taken away, so it includes
    // any kerning around it.
    float space =
        engine::LayoutText(*body, "wide wide", 40, {1e6f, 100}, TextAnchor::UpperLeft, false)
            .size.x -
        2 * word;
    // Room for two words and a space, not three.
    float width = 2 * word + space + 1;
    auto r = engine::LayoutText(*body, "wide wide wide wide wide", 40, {width, 500},
                                TextAnchor::UpperLeft, true);
    // Five words split as two, two and one. The last line's width must equal a lone word, so no
    // space at a break may be counted in it.
    ASSERT_EQ(r.lineWidths.size(), 3u);
    for (float w : r.lineWidths)
        EXPECT_LE(w, width + 0.01f);
    EXPECT_NEAR(r.lineWidths[2], word, 0.01f);
    // Without wrapping it is one long line; a hard break always starts a new one.
    EXPECT_EQ(
        engine::LayoutText(*body, "wide wide wide", 40, {width, 500}, TextAnchor::UpperLeft, false)
            .lineWidths.size(),
        1u);
    EXPECT_EQ(engine::LayoutText(*body, "a\nb", 40, {1000, 500}, TextAnchor::UpperLeft, true)
                  .lineWidths.size(),
              2u);
    // A word longer than the line is broken rather than lost.
    auto longWord = engine::LayoutText(*body, "wwwwwwwwwwww", 40, {width / 2, 500},
                                       TextAnchor::UpperLeft, true);
    EXPECT_GT(longWord.lineWidths.size(), 1u);
    // Twelve letters go in and twelve glyphs must come out, however many lines they break into.
    EXPECT_EQ(longWord.glyphs.size(), 12u);
}

TEST_F(Fonts, AKeptLayoutFollowsEverythingItDependsOn) {
    engine::device::SetScreenSize(1248, 2688);
    engine::Scene s;
    engine::SceneObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::SceneObject* o = s.CreateObject("Label", canvas);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {1000, 500};
    auto* t = o->AddComponent<engine::Text>();
    t->font = body;
    t->alignment = TextAnchor::UpperLeft;
    t->text = "wide wide";
    const glm::vec2 first = t->preferredSize();
    // Asking twice with nothing changed must give the same answer. The steps after this change one
    // input at a time, and a kept layout that missed the change would fail the comparison that
    // follows.
    EXPECT_EQ(t->preferredSize(), first);
    t->text = "wide wide wide";
    const glm::vec2 longer = t->preferredSize();
    EXPECT_GT(longer.x, first.x);
    t->fontSize *= 2;
    const glm::vec2 bigger = t->preferredSize();
    EXPECT_GT(bigger.y, longer.y);
    // Here the text component itself is untouched: only its rectangle changes, and that alone must
    // cause a new layout.
    rt->sizeDelta = {bigger.x * 0.5f, 500};  // too narrow now: it wraps
    const glm::vec2 wrapped = t->preferredSize();
    EXPECT_LT(wrapped.x, bigger.x);
    EXPECT_GT(wrapped.y, bigger.y);
    t->lineSpacing = 2;
    EXPECT_GT(t->preferredSize().y, wrapped.y);
    t->wrap = false;
    // LaidOut is given the narrow width directly, so the single line comes from wrapping being off
    // and not from a rectangle with room for it.
    EXPECT_EQ(t->LaidOut({bigger.x * 0.5f, 500}).lineWidths.size(), 1u);
}

// Labels kept room for at a level's start, empty or short, and lengthened in play (a
// counter, a level caption) lay out in that storage, and lay out as a fresh layout would.
TEST_F(Fonts, ALabelGivenLongerWordsLaysOutInTheRoomKeptForIt) {
    engine::Scene s;
    engine::SceneObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // An empty label and a one-character label are both tried, since room sized from the current
    // text would be too small for either one to grow.
    const char* firstWords[] = {"", "9"};
    for (const char* words : firstWords) {
        auto* t = s.CreateObject("Label", canvas)->AddComponent<engine::Text>();
        t->font = body;
        t->wrap = false;
        t->text = words;
        // The room must be made before the first layout, because the addresses taken below are the
        // ones later layouts are held to.
        engine::KeepTextLayoutRoom(s);
        const glm::vec2 rect{2000, 200};
        const engine::TextLayoutResult& kept = t->LaidOut(rect);
        // A vector that has to grow moves its elements, so an unchanged data address shows that
        // the longer text fitted in the storage already there.
        const auto* glyphs = kept.glyphs.data();
        const auto* codepoints = kept.codepoints.data();
        // The texts run from 2 to 15 characters, each longer than the one before, so every step
        // asks for more room than the label has used so far.
        for (const char* later : {"10", "100", "WEAPON LV 2", "LEVEL 10 0000 !"}) {
            t->text = later;
            const engine::TextLayoutResult& r = t->LaidOut(rect);
            EXPECT_EQ(r.glyphs.data(), glyphs) << words << " -> " << later;
            EXPECT_EQ(r.codepoints.data(), codepoints) << words << " -> " << later;
            // The same inputs are laid out into new storage, so glyphs left over from an earlier,
            // shorter text would show up as a difference.
            const engine::TextLayoutResult fresh = engine::LayoutText(
                *body, later, t->fontSize, rect, t->alignment, t->wrap, t->lineSpacing);
            // Equal counts are required before the loop, which indexes both layouts with the same
            // i.
            ASSERT_EQ(r.glyphs.size(), fresh.glyphs.size()) << later;
            for (size_t i = 0; i < fresh.glyphs.size(); ++i)
                EXPECT_EQ(r.glyphs[i].position, fresh.glyphs[i].position) << later << " " << i;
            EXPECT_EQ(r.size, fresh.size) << later;
        }
    }
}

TEST_F(Fonts, AlignmentPlacesTheBlockInItsRectangle) {
    const glm::vec2 rect(600, 300);
    auto left = engine::LayoutText(*body, "Play", 60, rect, TextAnchor::UpperLeft, true);
    auto right = engine::LayoutText(*body, "Play", 60, rect, TextAnchor::LowerRight, true);
    auto mid = engine::LayoutText(*body, "Play", 60, rect, TextAnchor::MiddleCenter, true);
    float w = left.lineWidths[0];
    auto minX = [](const engine::TextLayoutResult& r) { return r.glyphs.front().position.x; };
    auto topY = [](const engine::TextLayoutResult& r) {
        // Starts below any real glyph, so the first quad replaces it; the result is the highest
        // top edge, as y grows upwards.
        float t = -1e9f;
        for (auto& g : r.glyphs)
            t = std::max(t, g.position.y + g.size.y);
        return t;
    };
    // The same text at the same size has the same offset before its first letter, so it cancels
    // out and the difference is the unused width: all of it when right-aligned, half when centred.
    EXPECT_NEAR(minX(right) - minX(left), rect.x - w, 0.01f);
    EXPECT_NEAR(minX(mid) - minX(left), (rect.x - w) / 2, 0.01f);
    // The upper block sits at the top, the lower one at the bottom, the middle between.
    EXPECT_LE(topY(left), rect.y + 0.01f);
    EXPECT_GT(topY(left), topY(mid));
    EXPECT_GT(topY(mid), topY(right));
    float lowest = 1e9f;
    for (auto& g : right.glyphs)
        lowest = std::min(lowest, g.position.y);
    // Quads carry the distance field's margin beyond the letters themselves.
    EXPECT_GE(lowest, -Font::kPadding / Font::kBaseSize * 60 - 0.5f);
}

TEST_F(Fonts, CharactersTheFontLacksComeFromTheWideFallback) {
    char32_t missing = 0;
    // Which of these characters the font lacks is not assumed: the first one absent is used, and
    // zero is left if none is, which stops the test below.
    for (char32_t c : {U'Ж', U'★', U'→', U'Ω'})
        if (!body->HasGlyph(c)) {
            missing = c;
            break;
        }
    ASSERT_NE(missing, 0u) << "the body font covers every candidate";
    const Font::Glyph& g = body->GetGlyph(missing);
    ASSERT_NE(g.atlas, nullptr);
    bool fromBody = false;
    // Pages are compared by address, so even an identical-looking page in another font would not
    // count as the body font's own.
    for (auto& page : body->atlases())
        fromBody |= page.get() == g.atlas;
    EXPECT_FALSE(fromBody) << "drawn from the fallback font's atlas";
    EXPECT_GT(g.advance, 0.1f);
}

TEST_F(Fonts, GlyphFieldsAreInsideAtTheirCentre) {
    // 'o' has a hole: its middle is outside the letter, its ring inside.
    const Font::Glyph& o = body->GetGlyph('o');
    ASSERT_NE(o.atlas, nullptr);
    // Takes fractions from 0 to 1 across the glyph's rectangle in the atlas, turns them into a
    // pixel, and returns the top byte, which is alpha. Values above 128 count as inside the
    // letter.
    auto sample = [&](float fx, float fy) {
        int x = static_cast<int>((o.uv.x + (o.uv.z - o.uv.x) * fx) * o.atlas->width());
        int y = static_cast<int>((o.uv.y + (o.uv.w - o.uv.y) * fy) * o.atlas->height());
        return static_cast<int>(o.atlas->PixelRGBA(x, y) >> 24);
    };
    EXPECT_LT(sample(0.5f, 0.5f), 128);
    EXPECT_LT(sample(0.02f, 0.02f), 128);
    // Somewhere along the middle row the ring is crossed.
    int inside = 0;
    // Nineteen samples at steps of a twentieth run from 0.05 to 0.95, leaving out the borders. The
    // row crosses the ring on both sides of the hole, so more than two must land inside.
    for (int i = 1; i < 20; ++i)
        inside += sample(static_cast<float>(i) / 20, 0.5f) > 128;
    EXPECT_GT(inside, 2);
}

TEST(FontFallbacks, AMissingFontDrawsBoxesAndIsReportedOnce) {
    engine::log::SetCapture(true);
    engine::log::SetQuiet(true);
    // Clears what has been reported already, so the count below does not depend on tests that ran
    // earlier in the process.
    engine::ResetMissingReports();
    std::shared_ptr<Font> f;
    engine::LoadContext ctx;
    // Reading succeeds both times even though the font is missing; the second read is there to
    // show that the report is not repeated.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            engine::Codec<std::shared_ptr<Font>>::Read("@Fonts/NoSuchFont", f, ctx, "font"));
    auto logs = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    engine::log::SetQuiet(false);
    // Both sides are shared pointers, so this asks for the very same placeholder object and not
    // merely a similar one.
    EXPECT_EQ(f, Font::Placeholder());
    int mentions = 0;
    for (auto& l : logs)
        mentions += l.find("NoSuchFont") != std::string::npos;
    EXPECT_EQ(mentions, 1);
    auto r = engine::LayoutText(*f, "Hi!", 50, {500, 100}, TextAnchor::MiddleCenter, true);
    ASSERT_EQ(r.glyphs.size(), 3u);
    // The placeholder still lays out one glyph per character, so text keeps its length and shows
    // as boxes.
    EXPECT_TRUE(r.glyphs[0].glyph->box);
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, which callers catch by checking the size or by the font failing to load.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The build ships the fonts without hinting programs and glyph names: every glyph, its
// metrics and its kerning must come out as from the repository's file. Latin-1's accented
// letters are composite glyphs, which carry instructions of their own.
TEST(ShippedFonts, DrawEveryGlyphAsTheRepositoryFile) {
    const std::pair<char32_t, char32_t> ranges[] = {{0x20, 0x17F},    {0x370, 0x3CF},
                                                    {0x400, 0x45F},   {0x2190, 0x21FF},
                                                    {0x2600, 0x26FF}, {0xFB00, 0xFB06}};
    for (const char* file : {"Quicksand-Bold.ttf", "LeagueSpartan-Black.otf", "DejaVuSans.ttf"}) {
        SCOPED_TRACE(file);
        const std::string source = FileBytes(testing_support::SourceAssetsDir() + "/Fonts/" + file);
        const std::string shipped = FileBytes(testing_support::AssetsDir() + "/Fonts/" + file);
        ASSERT_GT(source.size(), 10000u);
        EXPECT_LE(shipped.size(), source.size());
        std::string error;
        auto a = Font::FromBytes(source, error);
        auto b = Font::FromBytes(shipped, error);
        ASSERT_TRUE(a && b) << error;
        EXPECT_EQ(a->ascent(), b->ascent());
        EXPECT_EQ(a->descent(), b->descent());
        EXPECT_EQ(a->lineGap(), b->lineGap());
        int drawn = 0;
        // Both fonts are asked for the same characters in the same order. Atlas places depend on
        // the order in which glyphs are drawn, so this is what makes the texture coordinates and
        // whole pages comparable. Both ends of a range are included.
        for (auto [first, last] : ranges)
            for (char32_t c = first; c <= last; ++c) {
                ASSERT_EQ(a->HasGlyph(c), b->HasGlyph(c)) << static_cast<uint32_t>(c);
                if (!a->HasGlyph(c)) continue;
                ++drawn;
                const Font::Glyph& ga = a->GetGlyph(c);
                const Font::Glyph& gb = b->GetGlyph(c);
                EXPECT_EQ(ga.uv, gb.uv) << static_cast<uint32_t>(c);
                EXPECT_EQ(ga.offset, gb.offset) << static_cast<uint32_t>(c);
                EXPECT_EQ(ga.size, gb.size) << static_cast<uint32_t>(c);
                EXPECT_EQ(ga.advance, gb.advance) << static_cast<uint32_t>(c);
                // A few common right-hand letters stand for the second half of a pair, which keeps
                // the number of kerning lookups per character at five.
                for (char32_t next : {U'A', U'V', U'o', U'.', U'T'})
                    EXPECT_EQ(a->Kerning(c, next), b->Kerning(c, next));
            }
        // Guards against an empty pass: without it, two fonts that both lacked the characters
        // would agree on everything.
        EXPECT_GT(drawn, 90);
        // Pages are compared after the loop, once the glyphs of both fonts have been drawn into
        // them.
        ASSERT_EQ(a->atlases().size(), b->atlases().size());
        for (size_t i = 0; i < a->atlases().size(); ++i) {
            const engine::Texture& pa = *a->atlases()[i];
            const engine::Texture& pb = *b->atlases()[i];
            EXPECT_TRUE(pa.pixels() == pb.pixels()) << "page " << i;
        }
    }
}

TEST(Utf8, DecodesAndReplacesBadBytes) {
    // The three characters take one, two and three bytes.
    EXPECT_EQ(engine::DecodeUtf8("aé€"), U"aé€");
    // The literal is split because a hex escape takes in as many hex digits as follow, and 'a' is
    // one of them.
    EXPECT_EQ(engine::DecodeUtf8("\xff"
                                 "a"),
              U"\uFFFDa");
    // Two bytes of a three-byte character give two replacements, one per byte, not one for the
    // whole fragment.
    EXPECT_EQ(engine::DecodeUtf8("\xe2\x82"), U"\uFFFD\uFFFD");  // cut short
    // The lead byte needs a continuation and '(' is not one, so the byte is replaced and the
    // bracket is kept.
    EXPECT_EQ(engine::DecodeUtf8("\xc3("), U"\uFFFD(");
}

}  // namespace

namespace {

std::string FontBytes(const std::string& file) {
    std::ifstream in(testing_support::AssetsDir() + "/Fonts/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A cut or scribbled font is refused before the rasteriser reads past its end (the sanitizer
// build fails any read out of bounds); what is refused becomes the placeholder like a missing
// font.
TEST(DamagedFonts, ACutOrScribbledFontIsRefusedNotRead) {
    for (const char* file : {"Quicksand-Bold.ttf", "LeagueSpartan-Black.otf", "DejaVuSans.ttf"}) {
        SCOPED_TRACE(file);
        const std::string whole = FontBytes(file);
        ASSERT_GT(whole.size(), 10000u);
        std::string error;
        // The whole file must load first; otherwise the refusals below could come from something
        // other than the damage.
        auto sound = Font::FromBytes(whole, error);
        ASSERT_TRUE(sound && sound->valid()) << error;
        // The cuts fall in different places: nothing at all, one byte short of the 12-byte header,
        // inside the first 16-byte table entry, a little further on, and then at a quarter, a half
        // and nine tenths of the file.
        for (size_t cut : {size_t{0}, size_t{11}, size_t{15}, size_t{200}, whole.size() / 4,
                           whole.size() / 2, whole.size() * 9 / 10}) {
            SCOPED_TRACE(cut);
            error.clear();
            EXPECT_EQ(Font::FromBytes(whole.substr(0, cut), error), nullptr);
            EXPECT_FALSE(error.empty());
        }
        // A table directory entry claiming more than the file holds.
        std::string scribbled = whole;
        // Skips the 12-byte header and the first 12 bytes of the first table entry to reach its
        // four-byte length, at offsets 24 to 27. The length becomes 0x7f7f7f7f, over two billion
        // bytes, while the rest of the file stays intact.
        for (int i = 0; i < 4; ++i)
            scribbled[12 + 12 + i] = '\x7f';
        error.clear();
        EXPECT_EQ(Font::FromBytes(scribbled, error), nullptr);
        EXPECT_NE(error.find("damaged font"), std::string::npos) << error;
    }
}

TEST(DamagedFonts, ADamagedFontFileDrawsAsThePlaceholder) {
    const std::string dir = testing_support::TempDir("damaged-font");
    const std::string whole = FontBytes("Quicksand-Bold.ttf");
    std::filesystem::create_directories(dir + "/Fonts");
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before the font is loaded.
    std::ofstream(dir + "/Fonts/Cut.ttf", std::ios::binary) << whole.substr(0, whole.size() / 3);
    // The database now looks in the temporary directory; the root is shared, so the last line
    // points it back at the real assets.
    engine::AssetDb::Get().SetRoot(dir);
    engine::log::SetQuiet(true);
    engine::log::SetCapture(true);
    std::shared_ptr<Font> f;
    engine::LoadContext ctx;
    // A damaged font is not a read error: the read returns true and leaves a usable font object,
    // and valid() returning false is what tells it from a real one.
    EXPECT_TRUE(engine::Codec<std::shared_ptr<Font>>::Read("@Fonts/Cut", f, ctx, "font"));
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->valid());
    bool reported = false;
    for (const std::string& line : engine::log::TakeCaptured())
        reported |= line.find("Fonts/Cut: damaged font") != std::string::npos;
    EXPECT_TRUE(reported);
    engine::log::SetCapture(false);
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
}

}  // namespace
