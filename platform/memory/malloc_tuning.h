#pragma once

namespace engine::memory {

/// Sets how the C library's allocator keeps memory, for the whole process; call first thing
/// in main, before any thread starts. Threads share a few arenas, so what a thread frees is
/// not kept in an arena of its own once it is done (the load worker's, the clip decoders').
void TuneMalloc();

}  // namespace engine::memory
