#pragma once
// Translation tables by language code (the "I18n" folder, completed by "I18nBase") and the
// language flags.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/a_resources_manager.h"
#include "platform/render/sprite.h"

namespace orlune {

class I18nResourcesManager : public popjoust::AResourcesManager {
  public:
    using Table = std::map<std::string, std::string>;

    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    /// Loads every table of "I18n" and completes each from "I18nBase/<code>"; a table that is
    /// not a JSON object of strings is reported by name and skipped.
    void LoadTables();
    /// The table of `lang`, or null.
    const Table* GetStrings(const std::string& lang) const;
    /// The text of `key` in `lang`; `key` itself when missing (an error when the table is not
    /// empty).
    std::string GetString(const std::string& key, const std::string& lang) const;
    /// The flag at "Sprites/I18n/" + lang, or null.
    std::shared_ptr<engine::Sprite> GetSprite(const std::string& lang) const;
    /// Language codes with a table, in their stored order.
    std::vector<std::string> Codes() const;

    /// Parses a table; false (and an error naming `name`) unless it is an object of strings.
    static bool ParseTable(const std::string& text, const std::string& name, Table& out);

    std::map<std::string, Table> i18ns;
};

}  // namespace orlune
