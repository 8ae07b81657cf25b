#pragma once
// Device facts the services report: a stable per-install key, model, system, memory and
// processors, package and installer, the advertising identifier, and opening a page.
#include <functional>
#include <string>

namespace engine::device {

/// A random key made on first use and kept in the data directory.
std::string UniqueIdentifier();
/// Model name ("Desktop x86_64" on desktop).
std::string Model();
/// Operating system description.
std::string OperatingSystem();
/// System memory in megabytes.
int SystemMemoryMb();
int ProcessorCount();
/// Processor frequency in megahertz (0 when unknown).
int ProcessorFrequencyMhz();
/// Processor description.
std::string ProcessorType();
/// Store that installed the application ("" for a local build).
std::string InstallerName();
/// Asks for the advertising identifier; `done(id, trackingEnabled, error)` runs on the main
/// thread at the next SDK pump. Empty on desktop.
void RequestAdvertisingIdentifier(
    std::function<void(const std::string&, bool, const std::string&)> done);
/// Opens `url` in the system browser (http and https only); false when it could not.
bool OpenUrl(const std::string& url);
/// A new version-4 GUID in its 36-character form.
std::string NewGuid();

}  // namespace engine::device
