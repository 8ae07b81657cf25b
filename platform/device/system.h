#pragma once
// What the operating system tells about the player: the preferred language and the product
// name.
#include <optional>
#include <string>

namespace engine::device {

/// The first preferred language as a lower-case ISO 639 code ("ca", "en"); "" when unknown.
std::string PreferredLanguage();
/// Forces PreferredLanguage's answer (tests, the --lang option); nullopt restores the system's.
void SetPreferredLanguageOverride(std::optional<std::string> iso);
/// The country of the first preferred locale as an upper-case ISO 3166 code ("DE"); "" when
/// the locale names none.
std::string PreferredCountry();

}  // namespace engine::device

namespace engine::device {
/// The product name players see ("PopJoust").
const std::string& ProductName();
}  // namespace engine::device
