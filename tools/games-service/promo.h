#pragma once
// The promoted games the service answers cross-promotion requests with.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace games_service {

/// One promoted game, in the fields and order the game parses.
struct PromoGame {
    std::string gameKey;
    int64_t gameId = 0;
    int64_t videoId = 0;
    std::string link;
    std::string video;
    std::string name;
};

/// The built-in catalogue (fictional games of the publisher).
std::vector<PromoGame> DefaultCatalogue();
/// Reads a catalogue file: a JSON array of {game_key, game_id, video_id, link, video, name}.
bool LoadCatalogue(const std::string& path, std::vector<PromoGame>& out, std::string& error);
/// The answer to one request: {game_key, game_id, video_id, device_id, link, video, name}.
nlohmann::ordered_json PromoAnswer(const PromoGame& g, int64_t deviceId);

}  // namespace games_service
