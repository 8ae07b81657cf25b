/*
 * Validates the parsed document but hands the store the original text, so what is kept is exactly
 * what was posted, then maps the store's result to a status.
 */
#include "tools/games-service/session.h"

#include "platform/reflect/json_text.h"

#include "tools/games-service/store.h"

namespace games_service {

namespace {
Reply Failure(int status, const std::string& message) {
    return {status, {{"error", message}}};
}
}  // namespace

Reply PostSession(Store& store, const std::string& body, int64_t now) {
    std::string error;
    const nlohmann::json doc = engine::json::ParseOrDiscarded(body, error);
    if (doc.is_discarded()) return Failure(400, "body is not JSON: " + error);
    if (!doc.is_object()) return Failure(400, "body is not a JSON object");
    auto session = doc.find("session");
    if (session == doc.end() || !session->is_object())
        return Failure(400, "no \"session\" record in the document");
    std::string key;
    // A missing or non-string key stays empty, and the store never treats such documents as
    // duplicates.
    if (auto k = session->find("key"); k != session->end() && k->is_string()) key = *k;

    const StoreResult r = store.AddSession(body, key, now);
    // Tested first because an invalid result also has ok false.
    if (r.invalid) return Failure(400, r.error);
    if (!r.ok) return Failure(500, "store: " + r.error);
    return {200, {{"stored", !r.duplicate}, {"id", r.id}}};
}

}  // namespace games_service
