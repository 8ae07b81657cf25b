#include "tools/games-service/session.h"

#include "tools/games-service/store.h"

namespace games_service {

namespace {
Reply Failure(int status, const std::string& message) {
    return {status, {{"error", message}}};
}
}  // namespace

Reply PostSession(Store& store, const std::string& body, int64_t now) {
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Failure(400, "body is not a JSON object");
    auto session = doc.find("session");
    if (session == doc.end() || !session->is_object())
        return Failure(400, "no \"session\" record in the document");
    std::string key;
    if (auto k = session->find("key"); k != session->end() && k->is_string()) key = *k;

    const StoreResult r = store.AddSession(body, key, now);
    if (r.invalid) return Failure(400, r.error);
    if (!r.ok) return Failure(500, "store: " + r.error);
    return {200, {{"stored", !r.duplicate}, {"id", r.id}}};
}

}  // namespace games_service
