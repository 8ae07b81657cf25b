#pragma once
// Shared by the outside SDKs: where each one's implementation is installed, the simulated
// ones' JSON-lines journals in the data directory, and the queue through which SDK answers
// reach the main thread.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace engine::sdk {

/// The installed implementation of one SDK interface: `Default` (the simulated SDK) from the
/// first use until a platform build or a test installs another; installing none restores it.
template <class Interface, class Default>
class SdkSlot {
  public:
    static Interface& Get() { return *Held(); }
    static void Install(std::unique_ptr<Interface> sdk) {
        Held() = sdk ? std::move(sdk) : std::make_unique<Default>();
    }
    /// The installed implementation as a `T`, or null when it is another one.
    template <class T>
    static T* As() {
        return dynamic_cast<T*>(Held().get());
    }

  private:
    static std::unique_ptr<Interface>& Held() {
        static std::unique_ptr<Interface> held = std::make_unique<Default>();
        return held;
    }
};

/// Appends one JSON object as a line to `file` in the data directory (with a "time" stamp).
void AppendJournal(const std::string& file, nlohmann::ordered_json line);
/// Full path of a journal file in the data directory.
std::string JournalPath(const std::string& file);
/// Queues an SDK answer for the main thread.
void Post(std::function<void()> fn);
/// Runs the queued answers (once a frame, on the main thread); returns how many ran.
int Pump();

}  // namespace engine::sdk
