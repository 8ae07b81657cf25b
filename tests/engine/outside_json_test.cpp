// JSON and files from outside at the engine's seam: nesting bounds, messages that say where,
// dumps that never throw, build budgets, texture size and repeated log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/render/texture.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace {

namespace json = engine::json;

// Valid JSON nested n deep for n of 1 or more, and the empty string for 0. A negative n would turn
// into a huge size in the casts.
std::string Nest(int n) {
    return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
}

TEST(OutsideJson, ParsingSaysWhatAndWhere) {
    struct Case {
        std::string text;
        const char* error;  // "" when it parses
    } cases[] = {
        {"{\"a\": 1}", ""},
        {Nest(json::kMaxDepth), ""},
        {Nest(json::kMaxDepth + 1), "line 1, column 129: nested deeper than 128 levels"},
        {"{\"s\": \"[[[[\"}", ""},  // brackets inside strings do not nest
        {"{\n  \"a\": 1,\n  \"b\": }", "line 3, column 8: syntax error"},
        {"", "line 1, column 1: syntax error"},
        {"{\"a\": 1e999}", "number overflow parsing '1e999'"},
        {"{\"a\": \"\xff\"} junk", "line 1, column 8: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        auto j = json::Parse(c.text, error);
        EXPECT_EQ(j.has_value(), std::string(c.error).empty()) << error;
        // rfind from position 0 tests for a prefix. An empty expected text matches whatever error
        // holds, so for those cases the has_value check does the work.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // The message never carries the bytes it read.
        EXPECT_TRUE(json::ValidUtf8(error)) << error;
    }
    std::string error;
    EXPECT_FALSE(json::Parse(Nest(70000), error)) << "70,000 levels are refused, not recursed";
}

TEST(OutsideJson, DumpsAndQuotesNeverThrowOnStoredBytes) {
    nlohmann::ordered_json j = {{"device_key", "abc\xff\xfe"}, {"n", 1}};
    // The library's own dump is strict by default and throws on invalid UTF-8, which proves the
    // stored bytes are bad before Dump is tried on them.
    EXPECT_THROW((void)j.dump(), nlohmann::json::type_error);
    const std::string safe = json::Dump(j);
    EXPECT_TRUE(json::ValidUtf8(safe));
    // EF BF BD is U+FFFD, the replacement character, put where the bad bytes were.
    EXPECT_NE(safe.find("abc\xef\xbf\xbd"), std::string::npos);
    const std::string quoted = json::Quote(nlohmann::json(std::string(500, 'x') + "\xc3\xa9"), 50);
    EXPECT_LE(quoted.size(), 53u);
    EXPECT_EQ(quoted.substr(quoted.size() - 3), "...");
    // In order: a byte UTF-8 does not use, a lead byte without its continuation, a surrogate, a
    // code point above U+10FFFF, an overlong form and a sequence cut short.
    for (const char* bad :
         {"\xff", "\xc3\x28", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xe2\x82"})
        EXPECT_FALSE(json::ValidUtf8(bad)) << bad;
    for (const char* good : {"", "plain", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
        EXPECT_TRUE(json::ValidUtf8(good)) << good;
}

// Points the shared asset database at a temporary directory and captures the log, so a test can
// write a file, load it by name and then look for the message.
class OutsideFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing_support::TempDir("outside-files");
        engine::AssetDb::Get().SetRoot(dir_);
        engine::log::SetQuiet(true);
        engine::log::SetCapture(true);
    }
    void TearDown() override { engine::log::SetCapture(false); }
    void Write(const std::string& rel, const std::string& text) {
        testing_support::WriteFile(dir_ + "/" + rel, text);
    }
    bool Logged(const std::string& what) {
        bool found = false;
        for (const std::string& line : engine::log::TakeCaptured())
            found |= line.find(what) != std::string::npos;
        return found;
    }
    std::string dir_;
};

TEST_F(OutsideFiles, ADeepTemplateIsEmptyWithTheFileNamed) {
    // The load still gives an asset, with the reason in its error field and in the log; LoadScene
    // turns the same problem into false and an error text.
    Write("Deep.json", "{\"children\": [" + Nest(20000) + "]}");
    auto t = engine::AssetDb::Get().Load<engine::TemplateAsset>("Deep");
    ASSERT_TRUE(t);
    EXPECT_NE(t->error.find("nested deeper than"), std::string::npos);
    EXPECT_TRUE(Logged("Deep.json: line 1, column"));
    engine::Scene scene;
    std::string error;
    EXPECT_FALSE(engine::LoadScene(scene, "Deep", &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos);
}

// JSON made by code has no parse to bound it: the builder stops by itself.
TEST_F(OutsideFiles, ABuildStopsAtItsDepthAndObjectBudgets) {
    engine::Scene scene;
    engine::Json deep = engine::Json::object();
    // Each turn wraps the tree so far as the single child of a new object, ending with 301 nested
    // objects. The moves avoid copying the whole tree on each turn.
    for (int i = 0; i < 300; ++i) {
        engine::Json next = {{"name", "n"}, {"children", engine::Json::array()}};
        next["children"].push_back(std::move(deep));
        deep = std::move(next);
    }
    engine::SceneObject* root = engine::InstantiateJson(deep, "code");
    // Going over a budget still returns a root, so a non-null result does not mean that everything
    // was built.
    ASSERT_TRUE(root);
    EXPECT_TRUE(Logged("code: 'children': objects nest deeper than 100 levels"));

    engine::Json wide = {{"name", "w"}, {"children", engine::Json::array()}};
    engine::Json row = {{"name", "r"}, {"children", engine::Json::array()}};
    // 1 + 200 + 200 * 1000 = 200,201 objects in three levels, so the object count stops this build
    // and not the depth.
    for (int i = 0; i < 1000; ++i)
        row["children"].push_back({{"name", "leaf"}});
    for (int i = 0; i < 200; ++i)
        wide["children"].push_back(row);
    EXPECT_TRUE(engine::InstantiateJson(wide, "wide"));
    EXPECT_TRUE(Logged("wide: 'children': the build makes more than 100000 objects"));
}

TEST_F(OutsideFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    Write("Big.json", std::string(engine::AssetDb::kMaxFileBytes + 1, ' '));
    EXPECT_FALSE(engine::AssetDb::Get().ReadFile("Big.json"));
    EXPECT_TRUE(Logged("Big.json: larger than the 32 MB"));
    // /dev/zero has no end: reading it until end of file would not return. The link's own name
    // looks ordinary, so the check has to consider what it points to.
    std::filesystem::create_symlink("/dev/zero", dir_ + "/Zero.json");
    EXPECT_FALSE(engine::AssetDb::Get().Load<engine::TextAsset>("Zero"));
    EXPECT_TRUE(Logged("Zero.json: not a regular file"));
}

// A PNG header claiming 16384 x 16384 is refused before a byte of it is decoded.
TEST(OutsideImages, ATextureLargerThanTheBudgetIsRefusedBeforeDecoding) {
    // A signature and an IHDR chunk with no image data, 16 + 8 + 5 + 4 = 33 bytes. The explicit
    // string lengths are needed because the literals hold zero bytes, where a plain C string would
    // end.
    auto png = [](uint32_t w, uint32_t h) {
        std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        // PNG stores the highest byte first: 16384 is 0x4000 and goes out as 00 00 40 00.
        for (uint32_t v : {w, h})
            for (int k = 3; k >= 0; --k)
                s += static_cast<char>((v >> (8 * k)) & 0xff);
        s += std::string("\x08\x06\0\0\0", 5);
        s += std::string(4, '\0');  // CRC, not checked by the header read
        return s;
    };
    std::string error;
    EXPECT_EQ(engine::Texture::Decode(png(16384, 16384), error), nullptr);
    EXPECT_NE(error.find("larger than the 4096 x 4096"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(engine::Texture::Decode(png(4097, 1), error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(OutsideLog, ARepeatedMessageIsWrittenAFewTimesThenNoMore) {
    const std::string dir = testing_support::TempDir("log-repeat");
    engine::log::SetQuiet(true);
    engine::log::Init(dir, false);
    for (int i = 0; i < 5000; ++i) {
        engine::log::Error("transform.scale: wrong value 1e30");
        // The numbers 0, 100 and so on up to 4900 make 50 different texts from one format string,
        // so repeats have to be counted by the finished text.
        if (i % 100 == 0) engine::log::Error("level {}", i);
    }
    engine::log::Init("", false);
    std::ifstream in(dir + "/popjoust.log");
    int same = 0, other = 0, noted = 0;
    for (std::string line; std::getline(in, line);) {
        // The tallies are independent: a closing notice that quotes the message counts in both
        // same and noted.
        same += line.find("transform.scale: wrong value 1e30") != std::string::npos;
        noted += line.find("no longer logged") != std::string::npos;
        other += line.find("level ") != std::string::npos;
    }
    EXPECT_EQ(same, 11);
    EXPECT_EQ(noted, 1);
    EXPECT_EQ(other, 50) << "distinct messages all go out";
}

}  // namespace
