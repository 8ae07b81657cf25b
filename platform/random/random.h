#pragma once
// The engine's random generator: one seeded stream for every draw, so a run with the
// same seed and inputs repeats exactly.
#include <cstdint>

namespace engine::Random {

/// Reseeds the stream (the --seed option; tests).
void Seed(uint64_t seed);
/// Integer in [min, max) (min when the range is empty).
int Range(int min, int max);
/// Float in [min, max], both included.
float Range(float min, float max);
/// Float in [0, 1].
float Value();

}  // namespace engine::Random
