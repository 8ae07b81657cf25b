#pragma once
// On-screen keyboard over SDL's text input. Without a window there is no keyboard.
#include <memory>
#include <string>

namespace engine {

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    EmailAddress
};

class TouchKeyboard {
  public:
    enum class Status { Visible, Done, Canceled, LostFocus };
    Status status() const { return status_; }
    bool active() const { return status_ == Status::Visible; }
    const std::string& text() const { return text_; }

    /// Opens the keyboard, or returns null when the platform has none (no window).
    static std::shared_ptr<TouchKeyboard> Open(const std::string& text, KeyboardType type,
                                               bool autocorrection, bool multiline, bool secure,
                                               bool alert, const std::string& placeholder,
                                               int characterLimit);
    /// The open keyboard, if any (fed by the window's event pump).
    static TouchKeyboard* Current();

    // Event pump entry points.
    void AppendText(const std::string& utf8);
    void Backspace();
    void Submit();
    void Cancel();
    void LoseFocus();

  private:
    void Close(Status s);
    std::string text_;
    int limit_ = 0;
    bool multiline_ = false;
    Status status_ = Status::Visible;
};

}  // namespace engine
