#pragma once

namespace engine::memory {

/// Sets how the C library's allocator keeps memory, for the whole process; call first thing
/// in main, before any thread starts. What a thread frees goes back to the one arena every
/// thread shares, instead of staying in an arena of a thread that is done (the load worker's,
/// the clip decoders').
void TuneMalloc();

}  // namespace engine::memory
