// The portable maths: close to the C library's, with its rules at the edges, and the same bits
// on every processor (the digests below are pinned; the ARM64 build runs this test under qemu).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/math/portable.h"

namespace {

namespace pm = engine::portable;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Unary {
    std::string name;
    std::function<float(float)> ours;
    std::function<float(float)> libc;
    float lo, hi;
};

// The order of this list matters, because the digest test pairs it with its pinned values by
// index. The ranges and fixed arguments matter too: changing one changes the inputs and with them
// the digest. atan2 and pow are reduced to one argument so that they fit the same table.
const std::vector<Unary>& Functions() {
    // The standard functions are overloaded, so a bare std::sin could not be turned into a
    // std::function; the lambdas pick the float version.
    static const std::vector<Unary> f = {
        {"sin", pm::Sin, [](float x) { return std::sin(x); }, -200, 200},
        {"cos", pm::Cos, [](float x) { return std::cos(x); }, -200, 200},
        {"tan", pm::Tan, [](float x) { return std::tan(x); }, -1.5f, 1.5f},
        {"asin", pm::Asin, [](float x) { return std::asin(x); }, -1, 1},
        {"acos", pm::Acos, [](float x) { return std::acos(x); }, -1, 1},
        {"atan", pm::Atan, [](float x) { return std::atan(x); }, -100, 100},
        {"atan2", [](float x) { return pm::Atan2(x, 0.75f - x); },
         [](float x) { return std::atan2(x, 0.75f - x); }, -5, 5},
        {"exp", pm::Exp, [](float x) { return std::exp(x); }, -80, 80},
        {"exp2", pm::Exp2, [](float x) { return std::exp2(x); }, -120, 120},
        {"log", pm::Log, [](float x) { return std::log(x); }, 1e-6f, 1e6f},
        {"pow", [](float x) { return pm::Pow(x, 1.0f / 0.02f); },
         [](float x) { return std::pow(x, 1.0f / 0.02f); }, 0.5f, 1.0f},
        {"pow frac", [](float x) { return pm::Pow(x, 2.37f); },
         [](float x) { return std::pow(x, 2.37f); }, 0, 50},
    };
    return f;
}

// Even steps from lo at i = 0 to hi at i = n - 1, so n must be at least 2 or the divisor is zero.
// For asin with n = 20001, i = 10000 gives -1 + 2 * 10000 / 20000 = 0.
float Input(const Unary& f, int i, int n) {
    return f.lo + (f.hi - f.lo) * static_cast<float>(i) / static_cast<float>(n - 1);
}

int UlpDistance(float a, float b) {
    // Maps the bits to integers that rise with the float's value, so neighbouring floats differ by
    // 1. Read as integers, negative floats run the wrong way round; subtracting from the minimum
    // reverses them. Both zeros become 0 and the smallest negative subnormal becomes -1.
    auto key = [](float f) {
        const auto u = std::bit_cast<int32_t>(f);
        return u < 0 ? std::numeric_limits<int32_t>::min() - u : u;
    };
    // Widened to 64 bits so that subtracting keys of opposite sign does not overflow.
    return static_cast<int>(std::abs(static_cast<int64_t>(key(a)) - key(b)));
}

TEST(PortableMath, WithinTwoUlpsOfTheCLibrary) {
    for (const Unary& f : Functions()) {
        int worst = 0;
        float at = 0;
        for (int i = 0; i < 20001; ++i) {
            const float x = Input(f, i, 20001);
            const float ours = f.ours(x), theirs = f.libc(x);
            // Near a zero of the function an absolute bound is what makes sense.
            if (std::fabs(theirs) < 1e-6f && std::fabs(ours - theirs) < 1e-12f) continue;
            const int d = UlpDistance(ours, theirs);
            // Keeps the first input with the largest distance, so a failure names a point to try.
            if (d > worst) worst = d, at = x;
        }
        EXPECT_LE(worst, 2) << f.name << " at " << at;
    }
}

TEST(PortableMath, EdgesFollowTheCLibrary) {
    struct Case {
        const char* what;
        float got, want;
    };
    // Results that are exact are written out; rounded ones such as acos(-1) are taken from the C
    // library. exp(100) is about 2.7e43, beyond the largest float, and 2^-150 is half the smallest
    // subnormal, a tie that rounds to even and gives 0.
    const Case cases[] = {
        {"sin 0", pm::Sin(0), 0},
        {"cos 0", pm::Cos(0), 1},
        {"asin 1", pm::Asin(1), std::asin(1.0f)},
        {"acos -1", pm::Acos(-1), std::acos(-1.0f)},
        {"atan inf", pm::Atan(kInf), std::atan(kInf)},
        {"atan2 +0,-0", pm::Atan2(0.0f, -0.0f), std::atan2(0.0f, -0.0f)},
        {"atan2 -0,-1", pm::Atan2(-0.0f, -1), std::atan2(-0.0f, -1.0f)},
        {"atan2 1,0", pm::Atan2(1, 0), std::atan2(1.0f, 0.0f)},
        {"atan2 -inf,-inf", pm::Atan2(-kInf, -kInf), std::atan2(-kInf, -kInf)},
        {"exp -inf", pm::Exp(-kInf), 0},
        {"exp 100", pm::Exp(100), kInf},
        {"exp2 10", pm::Exp2(10), 1024},
        {"exp2 -150", pm::Exp2(-150), 0},
        {"log 0", pm::Log(0), -kInf},
        {"log inf", pm::Log(kInf), kInf},
        {"pow x^0", pm::Pow(kNaN, 0), 1},
        {"pow 1^y", pm::Pow(1, kNaN), 1},
        {"pow -2^3", pm::Pow(-2, 3), -8},
        {"pow -2^-2", pm::Pow(-2, -2), 0.25f},
        {"pow 0^-1", pm::Pow(0, -1), kInf},
        {"pow -0^-1", pm::Pow(-0.0f, -1), -kInf},
        {"pow 0^0.5", pm::Pow(0, 0.5f), 0},
        {"pow -1^inf", pm::Pow(-1, kInf), 1},
        {"pow 4^0.5", pm::Pow(4, 0.5f), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
        // Equality treats -0 and +0 as the same, so the sign needs its own check, for example to
        // see that exp(-inf) gives +0.
        EXPECT_EQ(std::signbit(c.got), std::signbit(c.want)) << c.what;
    }
    // NaN is not equal to itself, so these cases cannot go in the table above.
    for (float nan : {pm::Sin(kInf), pm::Cos(kNaN), pm::Tan(-kInf), pm::Asin(1.5f), pm::Acos(-2),
                      pm::Atan2(kNaN, 1), pm::Log(-1), pm::Pow(-2, 0.5f), pm::Exp(kNaN)})
        EXPECT_TRUE(std::isnan(nan));
}

TEST(PortableMath, SlerpAndAngleAxisMatchGlm) {
    const glm::quat a = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 3)));
    const glm::quat b = glm::angleAxis(-2.1f, glm::normalize(glm::vec3(-1, 0, 1)));
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        const glm::quat ours = pm::Slerp(a, b, t), theirs = glm::slerp(a, b, t);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(ours[i], theirs[i], 1e-6f) << "t=" << t;
    }
    // Nearly the same rotation: the linear blend, no division by a vanishing sine.
    const glm::quat near = pm::Slerp(a, glm::normalize(a + glm::quat(0, 1e-8f, 0, 0)), 0.5f);
    // A NaN in the blend weights would spread to all four components, so looking at w is enough.
    EXPECT_FALSE(std::isnan(near.w));
    const glm::quat q = pm::AngleAxis(1.2f, glm::vec3(0, 1, 0));
    const glm::quat g = glm::angleAxis(1.2f, glm::vec3(0, 1, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], g[i], 1e-7f);
}

// The bits of every function over a grid, as computed on x86-64: any other processor, compiler
// setting or C library that changes one result changes the digest.
TEST(PortableMath, SameBitsOnEveryProcessor) {
    // The entries stand in the order of Functions(). A new function needs an entry at the same
    // place in both lists; the size check below also keeps the indexing in range.
    const std::vector<std::pair<std::string, uint64_t>> pinned = {
        {"sin", 0x7f05a0fb45435d39},   {"cos", 0x643cdaf9843764c0},
        {"tan", 0x3eacd9b2217094f1},   {"asin", 0x818c11a04b4004e4},
        {"acos", 0x6a7185228937666d},  {"atan", 0x8483cfd1d331271e},
        {"atan2", 0x2a35b241690e462b}, {"exp", 0xb933ea837e45a8e7},
        {"exp2", 0x7bbd82e6f43ab34d},  {"log", 0x6bd1a560397622b9},
        {"pow", 0xbf87008e629ca957},   {"pow frac", 0x57272c7fd6e9ad26},
    };
    ASSERT_EQ(pinned.size(), Functions().size());
    for (std::size_t k = 0; k < pinned.size(); ++k) {
        const Unary& f = Functions()[k];
        uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < 100000; ++i) {
            // An FNV-1a hash over the result bits. The shifts take the lowest byte first whatever
            // the processor's byte order, and the unsigned product wraps by definition. The
            // arithmetic in Input is part of what is pinned, as is the count of 100000 points.
            const auto bits = std::bit_cast<uint32_t>(f.ours(Input(f, i, 100000)));
            for (int b = 0; b < 4; ++b)
                h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
        }
        // A failure prints the digest that was computed, in hex like the table.
        EXPECT_EQ(h, pinned[k].second) << f.name << std::hex << " digest 0x" << h;
    }
}

}  // namespace
