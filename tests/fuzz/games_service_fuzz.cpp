// The games service's session bodies: each input is one or more bodies ("\n---\n" between
// them) posted to a fresh store, then the dashboard is built over what was stored. A body
// gets 200, 400 or 500 with a JSON answer; the figures and the page always build.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "tools/games-service/dashboard.h"
#include "tools/games-service/session.h"
#include "tools/games-service/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    games_service::Store store;
    std::string error;
    PJ_FUZZ_CHECK(store.Open(":memory:", error), error.c_str());
    auto bodies = pj_fuzz::SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size));
    if (bodies.size() > 8) bodies.resize(8);
    size_t stored = 0;
    for (std::string_view b : bodies) {
        const games_service::Reply r =
            games_service::PostSession(store, std::string(b), 1700000000);
        PJ_FUZZ_CHECK(r.status == 200 || r.status == 400, "a body is stored or refused");
        PJ_FUZZ_CHECK(r.body.is_object(), "the answer is a JSON object");
        if (r.status == 200 && r.body["stored"].get<bool>()) ++stored;
        (void)r.body.dump();
    }
    PJ_FUZZ_CHECK(store.SessionBodies().size() == stored, "stored bodies are kept");
    const nlohmann::ordered_json figures = store.Figures();
    PJ_FUZZ_CHECK(figures["sessions"].get<int64_t>() == static_cast<int64_t>(stored), "counted");
    (void)figures.dump();
    const std::string page = games_service::RenderDashboard(figures);
    PJ_FUZZ_CHECK(page.find("</html>") != std::string::npos, "the page is whole");
    return 0;
}
