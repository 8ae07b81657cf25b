#pragma once
// What the operating system tells about the player and does for the game: the preferred
// language and opening web addresses in the system browser.
#include <functional>
#include <optional>
#include <string>

namespace engine::device {

/// The first preferred language as a lower-case ISO 639 code ("ca", "en"); "" when unknown.
std::string PreferredLanguage();
/// Forces PreferredLanguage's answer (tests, the --lang option); nullopt restores the system's.
void SetPreferredLanguageOverride(std::optional<std::string> iso);

/// Opens an http or https address in the system browser; anything else is refused (logged),
/// so stored or downloaded text never reaches the shell as another kind of link.
bool OpenUrl(const std::string& url);
/// Replaces the system browser (tests, tools); null restores it.
void SetOpenUrlHandler(std::function<void(const std::string&)> handler);

}  // namespace engine::device

namespace engine::device {
/// The product name players see ("PopJoust").
const std::string& ProductName();
}  // namespace engine::device
