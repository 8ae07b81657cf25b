// Listing assets where there are no folders to walk (assets packed in an APK): the build's
// list of files stands in for the folder walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/assets/asset_db.h"
#include "test_support.h"

namespace {

TEST(AssetIndex, ListsAFolderFromTheBuildsListWhenItCannotBeWalked) {
    const std::string root = testing_support::TempDir("asset_index");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::ofstream(std::filesystem::path(root) / engine::AssetDb::kIndexFile, std::ios::binary)
        << "Other/C.txt\n"
           "Sounds/Effects/A.txt\r\n"  // written on Windows
           "Sounds/Effects/D.png\n"    // another type
           "Sounds/Effects/Sub/B.txt\n"
           "Sounds/Effects/../../../etc/passwd.txt\n"  // never outside the root
           "Sounds/EffectsOld/X.txt\n"                 // a sibling folder with the same prefix
           "Sounds/Effects/A.txt\n"                    // listed twice
           "\n";
    auto& db = engine::AssetDb::Get();
    db.SetRoot(root);
    EXPECT_EQ(db.ListAssets(typeid(engine::TextAsset), "Sounds/Effects"),
              (std::vector<std::string>{"Sounds/Effects/A", "Sounds/Effects/Sub/B"}));
    EXPECT_EQ(db.ListAssets(typeid(engine::TextAsset), "Missing"), std::vector<std::string>{});

    // Once the folder exists it is walked, as on a desktop.
    std::filesystem::create_directories(std::filesystem::path(root) / "Sounds/Effects");
    std::ofstream(std::filesystem::path(root) / "Sounds/Effects/E.txt") << "e";
    EXPECT_EQ(db.ListAssets(typeid(engine::TextAsset), "Sounds/Effects"),
              std::vector<std::string>{"Sounds/Effects/E"});
    db.ClearCache();
}

}  // namespace
