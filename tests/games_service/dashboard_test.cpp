// The dashboard's difficulty curve, from session documents as the game posts them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "tools/games-service/dashboard.h"
#include "tools/games-service/store.h"

namespace {

using json = nlohmann::json;

// One session with the given games: {level, status}.
std::string Session(const std::string& key, const std::vector<std::pair<int, std::string>>& games) {
    json g = json::array();
    for (const auto& [level, status] : games)
        g.push_back({{"level", level}, {"score", 0.0}, {"status", status}, {"playtime", 1000}});
    return json{{"device_key", "d"}, {"session", {{"key", key}, {"games", g}}}}.dump();
}

// The curve's panel: the chart after its title, up to its end.
std::string Curve(const std::string& page) {
    const size_t at = page.find("Win rate per level");
    EXPECT_NE(at, std::string::npos);
    return page.substr(at, page.find("</svg>", at) - at);
}

TEST(DashboardCurve, OneLineAcrossTheLevelsBrokenWhereNoGameFinished) {
    games_service::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(":memory:", error)) << error;
    // Level 1 won twice; level 2 won once, lost once; level 3 only started; level 4 lost.
    ASSERT_TRUE(store.AddSession(Session("a", {{1, "WIN"}, {2, "LOSE"}, {2, "WIN"}}), "a", 1).ok);
    ASSERT_TRUE(store.AddSession(Session("b", {{1, "WIN"}, {3, "START"}, {4, "LOSE"}}), "b", 2).ok);
    const std::string curve = Curve(games_service::RenderDashboard(store.Figures()));

    // Levels 1 and 2 joined; level 3 is a gap; level 4 stands alone as a point.
    const std::regex line(R"re(<polyline[^>]*points="([^"]*)")re");
    std::vector<std::string> lines;
    for (auto it = std::sregex_iterator(curve.begin(), curve.end(), line);
         it != std::sregex_iterator(); ++it)
        lines.push_back((*it)[1]);
    ASSERT_EQ(lines.size(), 1u) << curve;
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 2) << lines[0];
    for (const char* piece : {"L1 100%", "L2 50%", "L4 0%", ">L3<"})
        EXPECT_NE(curve.find(piece), std::string::npos) << piece;
    EXPECT_EQ(curve.find("boss"), std::string::npos);
}

TEST(DashboardCurve, MarksTheLevelsWhereABossIsMet) {
    games_service::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(":memory:", error)) << error;
    std::vector<std::pair<int, std::string>> games;
    for (int level = 1; level <= 16; ++level)
        games.push_back({level, "WIN"});
    ASSERT_TRUE(store.AddSession(Session("a", games), "a", 1).ok);
    const std::string curve = Curve(games_service::RenderDashboard(store.Figures()));
    // After the 7th and 14th normal win: levels 8 and 15.
    const std::regex boss(R"re(>L(\d+)</text><text [^>]*>boss<)re");
    std::vector<std::string> levels;
    for (auto it = std::sregex_iterator(curve.begin(), curve.end(), boss);
         it != std::sregex_iterator(); ++it)
        levels.push_back((*it)[1]);
    EXPECT_EQ(levels, (std::vector<std::string>{"8", "15"})) << curve;
}

TEST(DashboardCurve, NoGamesSaysSo) {
    EXPECT_NE(
        Curve(games_service::RenderDashboard(nlohmann::ordered_json::object())).find("no data yet"),
        std::string::npos);
}

}  // namespace
