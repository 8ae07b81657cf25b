// The build lists every asset file for packaged builds (see AssetDb::ListAssets).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/assets/asset_db.h"
#include "test_support.h"

namespace {

// Reads the built index into a set, then walks the asset directory and looks up each regular file,
// so a file left out of the list is reported by name.
TEST(AssetIndex, TheBuiltAssetsCarryACompleteList) {
    const std::string& assets = testing_support::AssetsDir();
    std::ifstream in(std::filesystem::path(assets) / engine::AssetDb::kIndexFile);
    ASSERT_TRUE(in) << "the build writes the list next to the assets";
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);)
        listed.insert(line);
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        // Entries are compared as text, so the path is made relative with forward slashes.
        std::string rel = std::filesystem::relative(e.path(), assets).generic_string();
        // The list need not name itself.
        if (rel == engine::AssetDb::kIndexFile) continue;
        ++files;
        EXPECT_TRUE(listed.count(rel)) << rel << " is missing from the list";
    }
    // An empty directory would otherwise pass without a single check.
    EXPECT_GT(files, 0u);
}

}  // namespace
