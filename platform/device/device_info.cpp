/*
 * Answers questions about the machine from SDL, uname and /proc/cpuinfo, and keeps a random
 * install key in the data directory. Failed uname and cpuinfo lookups give a plain fallback
 * instead of an error. UniqueIdentifier checks the stored key with IsGuid and replaces a bad one
 * through NewGuid, so the form one makes must stay the form the other accepts.
 */
#include "platform/device/device_info.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/sdk/sdk_common.h"

namespace engine::device {
namespace {
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}
// The stored key goes into every session document and SDK journal: only the form NewGuid makes
// is taken (8-4-4-4-12 hexadecimal digits), whatever else the file holds.
bool IsGuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}
std::string CpuInfoValue(const std::string& key) {
    std::ifstream f("/proc/cpuinfo");
    for (std::string line; std::getline(f, line);) {
        // Matches by prefix and the first usable line wins, so with several processors the value
        // is the first one's. "cpu MHz : 2400.000" gives "2400.000".
        if (line.rfind(key, 0) != 0) continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string v = line.substr(colon + 1);
        size_t b = v.find_first_not_of(" \t");
        return b == std::string::npos ? "" : Trim(v.substr(b));
    }
    return "";
}
}  // namespace

std::string NewGuid() {
    static std::random_device rd;
    static std::mt19937_64 gen(((uint64_t)rd() << 32) ^ rd());
    uint64_t a = gen(), b = gen();
    // Sets the top four bits of the third group to 4: 0xABCD becomes 0x4BCD. The next line forces
    // the top two bits of b to 10, so the fourth group starts with 8, 9, a or b.
    a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 10
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF,
                       a & 0xFFFF, b >> 48, b & 0xFFFFFFFFFFFFull);
}

std::string UniqueIdentifier() {
    static std::string cached;
    static std::string cachedDir;
    // The cache holds for one directory: after SetDataDir picks another, the key is read from
    // there.
    if (!cached.empty() && cachedDir == DataDir()) return cached;
    cachedDir = DataDir();
    const std::string path = cachedDir + "/device_key";
    std::ifstream in(path);
    std::string key;
    if (in) std::getline(in, key);
    key = Trim(key);
    if (!IsGuid(key)) {
        // An empty key means a first run or a blank file, which needs no warning.
        if (!key.empty())
            log::Warn("device: the stored device key in {} is damaged; a new one is made", path);
        key = NewGuid();
        std::ofstream out(path, std::ios::trunc);
        if (out)
            out << key << '\n';
        else
            log::Warn("device: cannot keep the device key in {}", path);
    }
    // Cached even when the write failed, so the key stays the same in this process while the
    // directory does.
    cached = key;
    return cached;
}

std::string Model() {
    utsname u{};
    if (uname(&u) != 0) return "Desktop";
    return std::string("Desktop ") + u.machine;
}

std::string OperatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return Platform();
    return fmt::format("{} {} {}", Platform(), u.sysname, u.release);
}

int SystemMemoryMb() {
    return SDL_GetSystemRAM();
}

int ProcessorCount() {
    return SDL_GetCPUCount();
}

int ProcessorFrequencyMhz() {
    std::string mhz = CpuInfoValue("cpu MHz");
    try {
        // stod throws on text that is not a number, which counts as unknown. Fractions are cut:
        // 2399.9 gives 2399.
        return mhz.empty() ? 0 : static_cast<int>(std::stod(mhz));
    } catch (...) {
        return 0;
    }
}

std::string ProcessorType() {
    std::string name = CpuInfoValue("model name");
    return name.empty() ? "unknown" : name;
}

std::string InstallerName() {
    return "";
}

void RequestAdvertisingIdentifier(
    std::function<void(const std::string&, bool, const std::string&)> done) {
    if (!done) return;
    // Desktop has no advertising identifier; the answer still comes asynchronously.
    sdk::Post([done] { done("", false, "not supported"); });
}

bool OpenUrl(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace engine::device
