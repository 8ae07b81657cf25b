/*
 * Turns one flat fuzz input into files or typed fields, and gives targets a place on disk to put
 * them. SplitFiles cuts the input and passes each piece through ExpandNesting, whose results a
 * target can store with WriteFile under a ScratchDir folder. Reader instead consumes bytes front
 * to back through one moving pointer, so the order of its calls decides what each one returns.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace pj_fuzz {

std::string ScratchDir(const std::string& tag) {
    std::error_code ec;
    // Memory-backed when there is one: the prefs and loader targets write files every run.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    auto dir = base / ("pj-fuzz-" + tag + "-" + std::to_string(getpid()));
    // Process ids get reused, so a folder left by an earlier run may exist. Errors here are
    // ignored, while a failure to create the folder throws.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// For example, "#nest 3 [|]", a newline and "1" give "[[[1]]]".
std::string ExpandNesting(std::string_view file) {
    constexpr std::string_view kTag = "#nest ";
    if (file.rfind(kTag, 0) != 0) return std::string(file);
    std::string_view rest = file.substr(kTag.size());
    const size_t space = rest.find(' '), bar = rest.find('|'), line = rest.find('\n');
    if (space == std::string_view::npos || bar == std::string_view::npos ||
        line == std::string_view::npos || !(space < bar && bar < line))
        return std::string(file);
    size_t n = 0;
    for (char c : rest.substr(0, space)) {
        if (c < '0' || c > '9') return std::string(file);
        // Clamping at each digit keeps a long number from overflowing.
        n = std::min<size_t>(n * 10 + static_cast<size_t>(c - '0'), 200000);
    }
    const std::string_view open = rest.substr(space + 1, bar - space - 1);
    const std::string_view close = rest.substr(bar + 1, line - bar - 1);
    const std::string_view inner = rest.substr(line + 1);
    constexpr size_t kMaxBytes = size_t{16} << 20;
    // Skipping the case where both are empty avoids dividing by zero. The inner min stops the
    // subtraction wrapping: an INNER over 16 MB gets n = 0 and comes back whole, without its
    // header line.
    if (!open.empty() || !close.empty())
        n = std::min(
            n, (kMaxBytes - std::min(kMaxBytes, inner.size())) / (open.size() + close.size()));
    std::string out;
    out.reserve(n * (open.size() + close.size()) + inner.size());
    for (size_t i = 0; i < n; ++i)
        out += open;
    out += inner;
    for (size_t i = 0; i < n; ++i)
        out += close;
    return out;
}

std::vector<std::string> SplitFiles(std::string_view data) {
    constexpr std::string_view kSep = "\n---\n";
    std::vector<std::string> out;
    for (;;) {
        size_t at = data.find(kSep);
        out.push_back(ExpandNesting(data.substr(0, at)));
        // Leaves before the npos arithmetic below could wrap. Empty input still yields one empty
        // file.
        if (at == std::string_view::npos) break;
        data.remove_prefix(at + kSep.size());
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

uint8_t Reader::Byte() {
    return p_ == end_ ? 0 : *p_++;
}

uint64_t Reader::U64() {
    uint64_t v = 0;
    // Bytes 01 02 and then the end give 0x0201, or 513.
    for (int i = 0; i < 8; ++i)
        v |= uint64_t{Byte()} << (8 * i);
    return v;
}

std::string Reader::Short() {
    size_t n = Byte();
    // A length of 10 with 3 bytes left yields those 3.
    n = std::min(n, static_cast<size_t>(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
}

std::string Reader::Rest() {
    std::string s(reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_));
    p_ = end_;
    return s;
}

}  // namespace pj_fuzz
