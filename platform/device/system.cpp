/*
 * Reads the player's language and country from SDL's preferred locales, using the first entry
 * alone, and holds the fixed product name. An override set through SetPreferredLanguageOverride
 * replaces the language answer; the country still comes from the system.
 */
#include "platform/device/system.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/log/log.h"

namespace engine::device {
namespace {
std::optional<std::string>& LanguageOverride() {
    static std::optional<std::string> v;
    return v;
}
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::string PreferredLanguage() {
    // An override holding an empty string still counts and returns ""; nullopt alone falls through
    // to SDL.
    if (LanguageOverride()) return Lower(*LanguageOverride());
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return "";
    // Copied before SDL_free, since the locale strings go with the array.
    std::string lang = locales[0].language ? Lower(locales[0].language) : "";
    SDL_free(locales);
    return lang;
}

std::string PreferredCountry() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return "";
    std::string country = locales[0].country ? locales[0].country : "";
    SDL_free(locales);
    for (char& c : country)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return country;
}

void SetPreferredLanguageOverride(std::optional<std::string> iso) {
    LanguageOverride() = std::move(iso);
}

}  // namespace engine::device

namespace engine::device {
const std::string& ProductName() {
    static const std::string name = "PopJoust";
    return name;
}
}  // namespace engine::device
