// Mip levels made on the CPU: sizes and averages as glGenerateMipmap gives them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/texture.h"

namespace {

struct MipCase {
    const char* what;
    int width, height, bpp;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> expected;  // the next level, rows bottom first
};

TEST(NextMipLevel, AveragesBlocksAndHalvesEachSide) {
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
    for (int i = 0; i < 16; ++i)
        level[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 16);
    int w = 8, h = 2, levels = 0;
    std::vector<uint8_t> next;
    while (w > 1 || h > 1) {
        engine::NextMipLevel(level.data(), w, h, 1, next);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        ASSERT_EQ(next.size(), static_cast<size_t>(w * h));
        level.swap(next);
        ++levels;
    }
    EXPECT_EQ(levels, 3);
    EXPECT_NEAR(level[0], 120, 2);
}

}  // namespace
