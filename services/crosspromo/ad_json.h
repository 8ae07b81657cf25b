#pragma once
// One promoted game as the games API answers a cross-promotion request.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orlune {

struct AdJson {
    std::string game_key;
    int game_id = 0;
    int video_id = 0;
    int device_id = 0;
    std::string link;   ///< store page
    std::string video;  ///< video address
    std::string name;   ///< game name
};

/// Parses JSON text into a T; none when the text is not a JSON object of T's shape.
template <class T>
std::optional<T> JsonToObject(const std::string& str);

template <>
std::optional<AdJson> JsonToObject<AdJson>(const std::string& str);

}  // namespace orlune
