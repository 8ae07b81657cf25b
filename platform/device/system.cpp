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
std::function<void(const std::string&)>& UrlHandler() {
    static std::function<void(const std::string&)> h;
    return h;
}
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::string PreferredLanguage() {
    if (LanguageOverride()) return Lower(*LanguageOverride());
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return "";
    std::string lang = locales[0].language ? Lower(locales[0].language) : "";
    SDL_free(locales);
    return lang;
}

void SetPreferredLanguageOverride(std::optional<std::string> iso) {
    LanguageOverride() = std::move(iso);
}

bool OpenUrl(const std::string& url) {
    const std::string l = Lower(url);
    const bool web = l.rfind("https://", 0) == 0 || l.rfind("http://", 0) == 0;
    if (!web || url.find_first_of(" \t\r\n\"'`") != std::string::npos) {
        log::Warn("[Device] refused to open a link that is not a web address");
        return false;
    }
    if (UrlHandler()) {
        UrlHandler()(url);
        return true;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        log::Warn("[Device] could not open the browser: {}", SDL_GetError());
        return false;
    }
    return true;
}

void SetOpenUrlHandler(std::function<void(const std::string&)> handler) {
    UrlHandler() = std::move(handler);
}

}  // namespace engine::device

namespace engine::device {
const std::string& ProductName() {
    static const std::string name = "PopJoust";
    return name;
}
}  // namespace engine::device
