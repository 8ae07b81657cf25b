#pragma once
// The body of POST /v6/analytics/session, apart from HTTP: checked, stored, answered.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace games_service {

class Store;

/// An HTTP status and the JSON body that goes with it.
struct Reply {
    int status = 200;
    nlohmann::ordered_json body;
};

/// Stores a posted session document (a JSON object with a "session" record) received at
/// `now` (Unix seconds); 400 for a body that is not one, 500 when the store fails.
Reply PostSession(Store& store, const std::string& body, int64_t now);

}  // namespace games_service
