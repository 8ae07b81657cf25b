#pragma once
// Invariants that must never break. A broken one is a bug: development builds stop at once
// with the message; store builds log it as an error and go on, and the check gives false so
// the caller can take its safe way out.
//   if (!PJ_CHECK(!stepping, "physics step re-entered")) return;
#include <fmt/format.h>

#include <string>

namespace engine::detail {
/// Logs the broken invariant; aborts in development builds. Returns false.
bool CheckFailed(const char* condition, const char* file, int line, const std::string& message);
}  // namespace engine::detail

#define PJ_CHECK(cond, ...)  \
    (static_cast<bool>(cond) \
         ? true              \
         : ::engine::detail::CheckFailed(#cond, __FILE__, __LINE__, fmt::format(__VA_ARGS__)))
