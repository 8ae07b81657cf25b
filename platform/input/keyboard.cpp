/*
 * Keeps the text of one on-screen keyboard session and switches SDL text input on and off around
 * it. Open starts a session, the event pump finds it through Current and edits it, and the first
 * closing call fixes its status, after which edits are ignored.
 */
#include "platform/input/keyboard.h"

#include <SDL.h>

namespace engine {
namespace {
// Weak, so whoever holds the pointer from Open owns the keyboard, and Current gives null once it
// is released.
std::weak_ptr<TouchKeyboard> g_current;

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

std::shared_ptr<TouchKeyboard> TouchKeyboard::Open(const std::string& text, KeyboardType, bool,
                                                   bool multiline, bool, bool, const std::string&,
                                                   int characterLimit) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GL_GetCurrentWindow() == nullptr) return nullptr;
    // Must come before SDL_StartTextInput, because closing the old keyboard stops text input.
    if (auto old = g_current.lock()) old->Close(Status::LostFocus);
    auto k = std::make_shared<TouchKeyboard>();
    k->text_ = text;
    k->limit_ = characterLimit;
    k->multiline_ = multiline;
    g_current = k;
    SDL_StartTextInput();
    return k;
}

TouchKeyboard* TouchKeyboard::Current() {
    return g_current.lock().get();
}

void TouchKeyboard::AppendText(const std::string& utf8) {
    if (!active()) return;
    for (size_t i = 0; i < utf8.size();) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // Checked before each code point: with a limit of 5, adding "éf" to "abcd" takes é and
        // refuses f.
        if (limit_ > 0 && CodePoints(text_) >= static_cast<size_t>(limit_)) break;
        if (!multiline_ && utf8[i] == '\n') break;
        text_.append(utf8, i, len);
        i += len;
    }
}

void TouchKeyboard::Backspace() {
    if (!active() || text_.empty()) return;
    size_t i = text_.size() - 1;
    // Steps back over continuation bytes to the lead byte, so "aé" (3 bytes) becomes "a".
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
        --i;
    text_.erase(i);
}

void TouchKeyboard::Close(Status s) {
    if (!active()) return;
    status_ = s;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void TouchKeyboard::Submit() {
    Close(Status::Done);
}
void TouchKeyboard::Cancel() {
    Close(Status::Canceled);
}
void TouchKeyboard::LoseFocus() {
    Close(Status::LostFocus);
}

}  // namespace engine
