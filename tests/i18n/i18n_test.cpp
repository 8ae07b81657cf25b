// Translation tables, the device-language choice, lookups and labels that follow the language.
#include <filesystem>
#include <fstream>

#include "platform/device/system.h"
#include "platform/ui/font.h"
#include "services/i18n/i18n_manager.h"
#include "services/i18n/i18n_resources_manager.h"
#include "services/services_fixture.h"

using orlune::I18nElement;
using orlune::I18nManager;
using orlune::I18nResourcesManager;

namespace {
// Gives the tests short access to the manager and its tables, plus labels and captured errors.
// Tests choose the device language before Boot, since the first launch stores it.
class I18nTest : public ServicesFixture {
  protected:
    void TearDown() override {
        engine::device::SetPreferredLanguageOverride(std::nullopt);
        ServicesFixture::TearDown();
    }
    I18nManager& i18n() { return *hub->i18nManager(); }
    I18nResourcesManager& tables() { return *i18n().i18NResourcesManager.Alive(); }
    /// A label node with `text`, translated by an I18nElement.
    engine::Text* Label(const std::string& text) {
        engine::SceneObject* o = scene->CreateObject("Label");
        auto* t = o->AddComponent<engine::Text>();
        t->SetText(text);
        o->AddComponent<I18nElement>();
        return t;
    }
    // Taking the captured lines also empties the capture, so a second call reports only lookups
    // made since the first. Lines without the missing-translation wording are dropped.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (auto& l : engine::log::TakeCaptured())
            if (l.find("Couldn't find") != std::string::npos) out.push_back(l);
        return out;
    }
};
}  // namespace

// Checks the mapping on its own, without a scene. Several languages share a code, such as Catalan
// and Basque with "ES"; upper case is accepted, and empty or unknown input falls back to "EN".
TEST(I18nDeviceLanguage, MapsDeviceLanguagesToCodes) {
    const std::pair<const char*, const char*> rows[] = {
        {"en", "EN"}, {"fr", "FR"}, {"es", "ES"}, {"de", "DE"},  {"ca", "ES"}, {"eu", "ES"},
        {"be", "RU"}, {"uk", "RU"}, {"ru", "RU"}, {"he", "IW"},  {"iw", "IW"}, {"id", "IN"},
        {"nb", "NO"}, {"sr", "SH"}, {"hr", "SH"}, {"zh", "ZH"},  {"ja", "JA"}, {"pt", "PT"},
        {"FR", "FR"}, {"", "EN"},   {"xx", "EN"}, {"tlh", "EN"},
    };
    for (auto [iso, code] : rows)
        EXPECT_EQ(I18nManager::CodeForDeviceLanguage(iso), code) << iso;
}

// The device language counts only when nothing is stored yet. "ca" maps to "ES" at the first
// launch, and changing the device to "de" before the relaunch leaves the stored "ES" alone.
TEST_F(I18nTest, FirstLaunchStoresTheDeviceLanguageAndKeepsItAfterwards) {
    engine::device::SetPreferredLanguageOverride("ca");
    Boot(false);
    EXPECT_EQ(data().GetLanguage(), "ES");
    EXPECT_EQ(i18n().GetLanguage(), "ES");
    EXPECT_EQ(i18n().GetString("PLAY"), "JUGAR");
    engine::device::SetPreferredLanguageOverride("de");
    Relaunch(false);
    EXPECT_EQ(data().GetLanguage(), "ES");
}

// The stored code and the reported one may differ: "JA" stays in the preferences while GetLanguage
// and the flag sprite fall back to "EN", as "JA" has no table.
TEST_F(I18nTest, AStoredLanguageWithoutTableReportsEnglishButLabelsKeepTheirKeys) {
    engine::device::SetPreferredLanguageOverride("ja");
    Boot(false);
    EXPECT_EQ(data().GetLanguage(), "JA");
    EXPECT_EQ(i18n().GetLanguage(), "EN");
    engine::Text* play = Label("PLAY");
    EXPECT_EQ(play->text, "PLAY");
    ASSERT_TRUE(i18n().GetCurrentStrite());
    EXPECT_EQ(i18n().GetCurrentStrite()->path, "Sprites/I18n/EN");
}

// A key may sit in the base table, the game table or both. Keys found only in the base stay
// available, and for shared keys the game's entry replaces the base one.
TEST_F(I18nTest, BaseTableFillsGapsAndTheGameTableWins) {
    engine::device::SetPreferredLanguageOverride("fr");
    Boot(false);
    EXPECT_EQ(i18n().GetString("SOUND"), "SON");          // base table only
    EXPECT_EQ(i18n().GetString("SETTINGS"), "RÉGLAGES");  // both: the game's wording
    EXPECT_EQ(tables().GetString("SETTINGS", "FR"), "RÉGLAGES");
}

TEST_F(I18nTest, MissingKeyLogsTheExactErrorOncePerLookupAndShowsTheKey) {
    engine::device::SetPreferredLanguageOverride("de");
    Boot(false);
    engine::log::SetCapture(true);
    // Throws away what booting logged, so that the count below covers only the two lookups.
    engine::log::TakeCaptured();
    EXPECT_EQ(i18n().GetString("NOPE"), "NOPE");
    EXPECT_EQ(i18n().GetString("NOPE"), "NOPE");
    auto errors = Errors();
    // Errors are not merged: two lookups of the same missing key give two lines.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(
        errors[0].find("[NovraManager.i18nManager] Couldn't find the DE translation for \"NOPE\""),
        std::string::npos)
        << errors[0];
    // No table for the language, or an empty one: silent.
    tables().i18ns["XX"] = {};
    EXPECT_EQ(tables().GetString("NOPE", "XX"), "NOPE");
    EXPECT_EQ(tables().GetString("NOPE", "YY"), "NOPE");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(I18nTest, NextLanguageCyclesThroughTheTablesAndRetranslatesLabels) {
    engine::device::SetPreferredLanguageOverride("en");
    Boot(false);
    engine::Text* play = Label("PLAY");
    engine::Text* gone = Label("NEXT");
    int changes = 0;
    i18n().onChange.Add([&changes] { ++changes; });
    EXPECT_EQ(play->text, "PLAY");
    // Destroys a label that has already registered for translation. The language changes below
    // must cope with its absence.
    scene->DestroyImmediate(&gone->object());
    // Starts at the language after "EN" and wraps round: the fifth change is back at "ES", which
    // proves the cycle closes.
    const std::pair<const char*, const char*> expected[] = {
        {"ES", "JUGAR"}, {"FR", "JOUER"}, {"DE", "SPIELEN"}, {"EN", "PLAY"}, {"ES", "JUGAR"}};
    int n = 0;
    for (auto [code, text] : expected) {
        i18n().NextLanguages();
        EXPECT_EQ(i18n().GetLanguage(), code);
        EXPECT_EQ(data().GetLanguage(), code);
        EXPECT_EQ(play->text, text);
        // Exactly one notification for each change, counted along with the steps.
        EXPECT_EQ(changes, ++n);
    }
}

TEST_F(I18nTest, FromALanguageWithoutTableTheNextIsTheFirst) {
    engine::device::SetPreferredLanguageOverride("ja");
    Boot(false);
    // "JA" has no table, so the current language reads "EN" and the next one follows it.
    i18n().NextLanguages();
    EXPECT_EQ(i18n().GetLanguage(), "ES");
    // With "EN" gone too, neither the stored language nor the fallback has a table. There is no
    // position to go on from, so the next language is the first in Codes().
    tables().i18ns.erase("EN");
    data().SetLanguage("JA");
    i18n().NextLanguages();
    EXPECT_EQ(i18n().GetLanguage(), tables().Codes().front());
}

// An element on a node without a Text logs the problem as it is added and must not stay
// registered, or the language change at the end would run into it.
TEST_F(I18nTest, ALabelWithoutTextIsReported) {
    Boot(false);
    engine::log::SetCapture(true);
    engine::log::TakeCaptured();
    scene->CreateObject("Bare")->AddComponent<I18nElement>();
    bool reported = false;
    for (auto& l : engine::log::TakeCaptured())
        reported |= l.find("Text component not found for translation") != std::string::npos;
    EXPECT_TRUE(reported);
    i18n().NextLanguages();  // nothing registered from the bare node
}

TEST(I18nTables, OnlyObjectsOfStringsAreTables) {
    engine::log::SetCapture(true);
    struct Row {
        const char* text;
        bool ok;
    };
    // The empty object is a valid table with no entries, while empty text is not valid JSON. A
    // single value that is not a string, such as the number 1, rejects the whole table.
    const Row rows[] = {{R"({"A": "a", "B": "b"})", true},
                        {"{}", true},
                        {R"(["A"])", false},
                        {R"({"A": 1})", false},
                        {R"({"A": {"B": "b"}})", false},
                        {"not json", false},
                        {"", false}};
    for (const Row& r : rows) {
        engine::log::TakeCaptured();
        I18nResourcesManager::Table t;
        EXPECT_EQ(I18nResourcesManager::ParseTable(r.text, "I18n/ZZ", t), r.ok) << r.text;
        auto logs = engine::log::TakeCaptured();
        if (!r.ok) {
            // A rejected table must name its path in the first logged line, so the broken asset
            // can be found.
            ASSERT_FALSE(logs.empty()) << r.text;
            EXPECT_NE(logs[0].find("I18n/ZZ"), std::string::npos) << logs[0];
        }
    }
    engine::log::SetCapture(false);
}

TEST_F(I18nTest, ABrokenTableIsSkippedAndTheOthersLoad) {
    namespace fs = std::filesystem;
    // The real root is kept because the asset database is shared; it is put back as soon as the
    // tables have loaded.
    const std::string assets = testing_support::AssetsDir();
    const std::string dir = testing_support::TempDir("i18n_assets");
    fs::create_directories(dir + "/I18n");
    fs::create_directories(dir + "/I18nBase");
    // The only usable table of the three: the French one holds a number and the base one is an
    // array.
    std::ofstream(dir + "/I18n/EN.json") << R"({"PLAY": "PLAY"})";
    std::ofstream(dir + "/I18n/FR.json") << R"({"PLAY": 3})";
    std::ofstream(dir + "/I18nBase/EN.json") << R"(["broken"])";
    engine::AssetDb::Get().SetRoot(dir);
    engine::log::SetCapture(true);
    engine::SceneObject* o = scene->CreateObject("Tables");
    auto* t = o->AddComponent<I18nResourcesManager>();
    engine::AssetDb::Get().SetRoot(assets);
    // The broken base table for "EN" does not take the good game table for "EN" down with it.
    EXPECT_EQ(t->Codes(), std::vector<std::string>{"EN"});
    EXPECT_EQ(t->GetString("PLAY", "EN"), "PLAY");
    bool namedFr = false, namedBase = false;
    for (auto& l : engine::log::TakeCaptured()) {
        namedFr |= l.find("I18n/FR") != std::string::npos;
        namedBase |= l.find("I18nBase/EN") != std::string::npos;
    }
    EXPECT_TRUE(namedFr);
    EXPECT_TRUE(namedBase);
}

TEST_F(I18nTest, EveryTranslatedCharacterHasAGlyphInTheInterfaceFonts) {
    Boot(false);
    ASSERT_GE(tables().i18ns.size(), 4u);
    // Checks each code point of each translation against both fonts, so a new language with
    // letters that a font lacks fails here with the font, code point, language and key.
    for (const char* fontPath : {"Fonts/Quicksand-Bold", "Fonts/LeagueSpartan-Black"}) {
        auto font = engine::AssetDb::Get().Load<engine::Font>(fontPath);
        ASSERT_TRUE(font && font->valid()) << fontPath;
        for (auto& [code, table] : tables().i18ns)
            for (auto& [key, text] : table)
                for (uint32_t cp : engine::DecodeUtf8(text))
                    EXPECT_TRUE(font->HasGlyph(cp)) << fontPath << " lacks U+" << std::hex << cp
                                                    << " (" << code << " " << key << ")";
    }
}

TEST_F(I18nTest, EveryLanguageHasAFlagAndTheSameKeys) {
    Boot(false);
    const auto& en = tables().i18ns.at("EN");
    for (auto& [code, table] : tables().i18ns) {
        EXPECT_TRUE(tables().GetSprite(code)) << code;
        // Finding every English key in a table of the same size also rules out extra keys, so the
        // two key sets are equal.
        for (auto& [key, text] : en)
            EXPECT_TRUE(table.count(key)) << code << " lacks " << key;
        EXPECT_EQ(table.size(), en.size()) << code;
    }
}
