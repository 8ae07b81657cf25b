/*
 * Supplies the promoted games, either from a fixed list or from a JSON file, and builds the JSON
 * reply for one of them. LoadCatalogue checks the complete file before handing anything over, so a
 * failed load leaves the caller's list as it was.
 */
#include "tools/games-service/promo.h"

#include "platform/reflect/json_text.h"

#include <fstream>
#include <sstream>

namespace games_service {

// The values are matched to PromoGame's fields by position, so a change in the order of that
// struct must be repeated here.
std::vector<PromoGame> DefaultCatalogue() {
    // Store pages and videos sit on the reserved example.com domain: the promotion box of the
    // game never plays them, and a real catalogue comes from --promo.
    return {
        {"skyraft", 101, 1001, "https://store.example.com/novra/skyraft",
         "https://cdn.example.com/novra/skyraft.mp4", "Sky Raft Rally"},
        {"tidytower", 102, 1002, "https://store.example.com/novra/tidytower",
         "https://cdn.example.com/novra/tidytower.mp4", "Tidy Tower"},
        {"noodleknights", 103, 1003, "https://store.example.com/novra/noodleknights",
         "https://cdn.example.com/novra/noodleknights.mp4", "Noodle Knights"},
    };
}

bool LoadCatalogue(const std::string& path, std::vector<PromoGame>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string why;
    const nlohmann::json j = engine::json::ParseOrDiscarded(ss.str(), why);
    // Any result other than an array is refused; a reason left in why is reported in preference to
    // the general message.
    if (!j.is_array()) {
        error = path + ": " + (why.empty() ? "expected a JSON array of promoted games" : why);
        return false;
    }
    std::vector<PromoGame> games;
    // One bad entry rejects the whole file, and the message counts from 0, so "[2]" is the third
    // entry. An empty array is accepted and gives an empty catalogue.
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        const auto where = path + "[" + std::to_string(i) + "]";
        // The order matters: contains guards the lookup of a key on a const object, and is_string
        // guards get, which throws on another type.
        if (!e.is_object() || !e.contains("game_key") || !e["game_key"].is_string() ||
            e["game_key"].get<std::string>().empty()) {
            error = where + ": needs a non-empty string game_key";
            return false;
        }
        PromoGame g;
        g.gameKey = e["game_key"];
        // The other fields are optional: a missing one or one of the wrong type becomes 0 or "". A
        // number written as 3.0 is not an integer and also gives 0.
        auto num = [&](const char* k) {
            return e.contains(k) && e[k].is_number_integer() ? e[k].get<int64_t>() : 0;
        };
        auto str = [&](const char* k) {
            return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : std::string();
        };
        g.gameId = num("game_id");
        g.videoId = num("video_id");
        g.link = str("link");
        g.video = str("video");
        g.name = str("name");
        games.push_back(std::move(g));
    }
    out = std::move(games);
    return true;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the fields
// in the reply.
nlohmann::ordered_json PromoAnswer(const PromoGame& g, int64_t deviceId) {
    nlohmann::ordered_json j;
    j["game_key"] = g.gameKey;
    j["game_id"] = g.gameId;
    j["video_id"] = g.videoId;
    j["device_id"] = deviceId;
    j["link"] = g.link;
    j["video"] = g.video;
    j["name"] = g.name;
    return j;
}

}  // namespace games_service
