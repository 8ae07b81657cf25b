#pragma once
// The player's language: chosen once from the device language, cycled from the settings panel;
// looks texts up and re-translates every registered label when the language changes.
#include <memory>
#include <string>
#include <vector>

#include "platform/events/event.h"
#include "platform/render/sprite.h"
#include "platform/scene/ref.h"
#include "platform/ui/graphic.h"
#include "services/base_manager.h"

namespace orlune {

class I18nElement;
class I18nResourcesManager;

class I18nManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -14; }
    void Awake() override;

    /// The text of `key` in the stored language, or `key` when there is none.
    std::string GetString(const std::string& key) const;
    /// The stored language when it has a table, else "EN".
    std::string GetLanguage() const;
    /// The current language's flag.
    std::shared_ptr<engine::Sprite> GetCurrentStrite() const;
    /// Moves to the next language with a table (wrapping), re-translates the labels, raises
    /// onChange.
    void NextLanguages();
    void AddElement(I18nElement* i18n);
    void DelElement(I18nElement* i18n);

    /// The language code for an ISO 639 language ("ca" gives "ES"); "EN" for anything else.
    static std::string CodeForDeviceLanguage(const std::string& iso);

    /// The tables (designer-set).
    engine::Ref<I18nResourcesManager> i18NResourcesManager;
    /// Raised after the language changed.
    engine::Event<> onChange;

  private:
    std::string StoredLanguage() const;
    void SetLanguage(const std::string& lang);
    void InitLanguage();
    std::vector<engine::Ref<I18nElement>> _elements;
};

/// A label translated by key: its text when created is the key.
class I18nElement : public BaseManager {
  public:
    void Awake() override;
    void OnDestroyNotQuitting() override;
    /// Writes the translation of the key into the label.
    void UpdateText();
    const std::string& key() const { return _key; }

    /// The label is a rich-text label (the toolkit has one kind, so this stays false).
    bool usingTMPro = false;

  private:
    std::string _key;
    engine::Ref<engine::Text> _text;
};

}  // namespace orlune
