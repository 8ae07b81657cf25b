#include "fuzz_support.h"

#include <unistd.h>

#include <fstream>

namespace pj_fuzz {

std::string ScratchDir(const std::string& tag) {
    std::error_code ec;
    // Memory-backed when there is one: the prefs and loader targets write files every run.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    auto dir = base / ("pj-fuzz-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::vector<std::string_view> SplitFiles(std::string_view data) {
    constexpr std::string_view kSep = "\n---\n";
    std::vector<std::string_view> out;
    for (;;) {
        size_t at = data.find(kSep);
        out.push_back(data.substr(0, at));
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
    for (int i = 0; i < 8; ++i)
        v |= uint64_t{Byte()} << (8 * i);
    return v;
}

std::string Reader::Short() {
    size_t n = Byte();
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
