#include "platform/sdk/sdk_common.h"

#include <chrono>
#include <deque>
#include <fstream>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"

namespace engine::sdk {
namespace {
std::deque<std::function<void()>> g_queue;
}

std::string JournalPath(const std::string& file) {
    std::string dir = device::DataDir();
    return dir.empty() ? file : dir + "/" + file;
}

void AppendJournal(const std::string& file, nlohmann::ordered_json line) {
    using namespace std::chrono;
    nlohmann::ordered_json out;
    out["time"] = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    for (auto& [k, v] : line.items())
        out[k] = v;
    std::ofstream f(JournalPath(file), std::ios::app);
    if (!f) {
        log::Warn("sdk: cannot write {}", JournalPath(file));
        return;
    }
    // Values may come from stored files (the device key): never throw on their bytes.
    f << json::Dump(out) << '\n';
}

void Post(std::function<void()> fn) {
    g_queue.push_back(std::move(fn));
}

int Pump() {
    // Answers posted while running wait for the next pump, as a real SDK's would.
    size_t n = g_queue.size();
    int ran = 0;
    for (size_t i = 0; i < n && !g_queue.empty(); ++i) {
        auto fn = std::move(g_queue.front());
        g_queue.pop_front();
        if (fn) fn(), ++ran;
    }
    return ran;
}

}  // namespace engine::sdk
