// Mip levels made on the CPU: sizes and averages as glGenerateMipmap gives them. Pictures
// read from files: what they hold on the CPU side and that their pixels survive being dropped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/assets/asset_db.h"
#include "platform/render/texture.h"
#include "test_support.h"

namespace {

// One level and the level expected from it. Pixels are packed row after row with bpp bytes each,
// so the input holds width * height * bpp values.
struct MipCase {
    const char* what;
    int width, height, bpp;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> expected;  // the next level, rows bottom first
};

TEST(NextMipLevel, AveragesBlocksAndHalvesEachSide) {
    // Channels are averaged separately. In the first case blue is (255 + 255 + 0 + 0) / 4 = 127.5,
    // which rounds up to 128, while green is 41 / 4 = 10.25 and becomes 10. A side of length 1
    // cannot halve, so single rows and columns average pairs instead of blocks of four.
    const MipCase cases[] = {
        {"2x2 RGBA, rounded to nearest",
         2,
         2,
         4,
         {0, 10, 255, 255, 1, 10, 255, 0, 0, 11, 0, 255, 0, 10, 0, 0},
         {0, 10, 128, 128}},
        {"4x2 single channel", 4, 2, 1, {0, 4, 100, 200, 8, 12, 100, 0}, {6, 100}},
        {"odd width drops the last column", 3, 2, 1, {10, 20, 99, 30, 40, 99}, {25}},
        {"a row stays a row", 4, 1, 1, {0, 2, 10, 20}, {1, 15}},
        {"a column stays a column", 1, 4, 1, {0, 2, 10, 20}, {1, 15}},
    };
    for (const MipCase& c : cases) {
        std::vector<uint8_t> out;
        engine::NextMipLevel(c.pixels.data(), c.width, c.height, c.bpp, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(NextMipLevel, AChainEndsAtOnePixelWithTheWholeAverage) {
    // 8x2 of 0..15: the last level of the chain (1x1) is their mean.
    std::vector<uint8_t> level(16);
    // The bytes run from 0 to 240 in steps of 16, so their mean is 120. The first level is 72,
    // 104, 136, 168, the second 88, 152 and the last 120.
    for (int i = 0; i < 16; ++i)
        level[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 16);
    int w = 8, h = 2, levels = 0;
    std::vector<uint8_t> next;
    while (w > 1 || h > 1) {
        engine::NextMipLevel(level.data(), w, h, 1, next);
        // A side that has reached 1 stays there while the other goes on shrinking: 8x2, 4x1, 2x1,
        // 1x1. Plain halving would give 0.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        ASSERT_EQ(next.size(), static_cast<size_t>(w * h));
        // After the swap, next still holds the previous, larger level, so the following call must
        // resize its output; the size check above would catch leftovers.
        level.swap(next);
        ++levels;
    }
    EXPECT_EQ(levels, 3);
    EXPECT_NEAR(level[0], 120, 2);
}

// The root has to be set before loading. Asset paths carry no extension, unlike the name given to
// ReadFile.
std::shared_ptr<engine::Texture> Loaded(const char* path) {
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    return engine::AssetDb::Get().Load<engine::Texture>(path);
}

TEST(FilePictures, HoldTheirFileBytesAndDecodeTheSamePixelsWhenAsked) {
    auto t = Loaded("Sprites/Talents/Backup");
    ASSERT_TRUE(t);
    auto bytes = engine::AssetDb::Get().ReadFile("Sprites/Talents/Backup.png");
    ASSERT_TRUE(bytes);
    std::string error;
    // An independent decode of the same file serves as the reference for everything the loaded
    // picture returns.
    auto decoded = engine::Texture::Decode(*bytes, error);
    ASSERT_TRUE(decoded) << error;
    const size_t pixelBytes = decoded->pixels().size();
    EXPECT_EQ(t->width(), decoded->width());
    EXPECT_LT(t->MemoryBytes(), pixelBytes / 4) << "nothing decoded until asked for";

    // The const overload only reads, so the pixels can still be dropped afterwards; the lookups
    // below must then get them back from the file's bytes.
    EXPECT_EQ(std::as_const(*t).pixels(), decoded->pixels());
    t->ReleasePixels();
    EXPECT_LT(t->MemoryBytes(), pixelBytes / 4);
    for (auto [x, y] : {std::pair{0, 0}, {128, 77}, {255, 255}})
        EXPECT_EQ(t->PixelRGBA(x, y), decoded->PixelRGBA(x, y)) << x << ", " << y;
    EXPECT_EQ(t->Duplicate()->pixels(), decoded->pixels());
}

TEST(FilePictures, PixelsWrittenOrMadeInCodeAreNeverDropped) {
    struct Case {
        const char* what;
        // A function, so that each picture is made when its turn in the loop comes, not while the
        // table is built.
        std::function<std::shared_ptr<engine::Texture>()> make;
    };
    const Case cases[] = {
        {"made in code", [] { return std::make_shared<engine::Texture>(4, 4); }},
        {"read from a file, then written", [] { return Loaded("Sprites/Stripes"); }},
        {"a copy of a file's picture, then written",
         [] { return Loaded("Sprites/Stripes")->Duplicate(); }},
    };
    for (const Case& c : cases) {
        auto t = c.make();
        ASSERT_TRUE(t) << c.what;
        t->pixels()[0] = 7;
        // The change is marked after the write and before the release. Were the pixels dropped
        // here, the 7 would be lost, since decoding the file again cannot restore it.
        t->MarkChanged();
        t->ReleasePixels();
        EXPECT_EQ(t->pixels()[0], 7) << c.what;
        EXPECT_GE(t->MemoryBytes(), static_cast<size_t>(t->width() * t->height() * 4)) << c.what;
    }
    engine::AssetDb::Get().ClearCache();  // the written picture is no other test's
}

}  // namespace
