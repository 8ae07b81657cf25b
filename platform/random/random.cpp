#include "platform/random/random.h"

#include <random>

namespace engine::Random {
namespace {
std::mt19937_64& Gen() {
    static std::mt19937_64 g(0x9e3779b97f4a7c15ull);
    return g;
}
}  // namespace
// Our own mapping of raw draws: the standard distributions differ between libraries,
// which would break repeatable runs across platforms.

void Seed(uint64_t seed) {
    Gen().seed(seed);
}

int Range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = uint64_t(int64_t(max) - int64_t(min));
    return int(int64_t(min) + int64_t(Gen()() % span));
}

float Range(float min, float max) {
    double u = double(Gen()() >> 11) * (1.0 / 9007199254740991.0);  // [0, 1]
    return float(min + (double(max) - double(min)) * u);
}

float Value() {
    return Range(0.0f, 1.0f);
}

}  // namespace engine::Random
