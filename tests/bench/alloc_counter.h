#pragma once
// Counts heap allocations made by the benchmark process (global operator new is replaced).
#include <cstddef>

namespace bench {
/// Allocations since the process started.
size_t Allocations();
}  // namespace bench
