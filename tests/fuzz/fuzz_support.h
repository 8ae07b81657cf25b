#pragma once
// Helpers shared by the fuzz targets: quiet logs, a private scratch folder, checks that stop
// the run, and splitting one input into several files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

/// Stops the run when a property of the code under test does not hold.
#define PJ_FUZZ_CHECK(cond, what)                                                             \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, \
                         what);                                                               \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace pj_fuzz {

/// Silences the platform log (every bad input is reported there, which would drown the run).
inline void QuietLogs() {
    engine::log::SetCapture(false);
    engine::log::SetQuiet(true);
}

/// A fresh folder owned by this process (parallel fuzzing jobs each get their own).
std::string ScratchDir(const std::string& tag);

/// Splits `data` at every "\n---\n": several files packed into one input. Each file is then
/// expanded by `ExpandNesting`.
std::vector<std::string> SplitFiles(std::string_view data);

/// Deep nesting from a short input (the inputs are capped far below what reaches the nesting
/// bounds): a file "#nest N OPEN|CLOSE\nINNER" becomes OPEN N times, INNER, CLOSE N times
/// (N up to 200000, the result up to 16 MB). Anything else is returned as it is.
std::string ExpandNesting(std::string_view file);

/// Writes `text` to `path`, making its folders.
void WriteFile(const std::filesystem::path& path, std::string_view text);

/// Reads fixed-size fields and short byte strings from the front of an input.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    /// One byte; 0 once the input is used up.
    uint8_t Byte();
    /// Eight bytes, little-endian; missing bytes read as 0.
    uint64_t U64();
    /// A string of up to 255 bytes, its length in the first byte.
    std::string Short();
    /// Everything left.
    std::string Rest();

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace pj_fuzz
