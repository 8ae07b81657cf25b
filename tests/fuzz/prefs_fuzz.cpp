// Preference values read back: the input becomes the stored file, either as rows of every
// storage class SQLite has (mode byte odd) or as the raw file bytes (even). The store must
// open it, give typed values that match what was stored, keep them across a save, and never
// crash on a damaged file.
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "fuzz_support.h"
#include "platform/prefs/prefs.h"

namespace {
namespace fs = std::filesystem;

std::string g_dir;

// What a row should read back as: the value, or nothing (a type the store skips).
using Expected = std::optional<engine::PrefValue>;

void Exec(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Writes rows decoded from the input; returns what each key should read back as.
std::map<std::string, Expected> WriteRows(pj_fuzz::Reader& in, const std::string& file) {
    std::map<std::string, Expected> want;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)", -1, &s,
                       nullptr);
    for (int n = 0; n < 64 && !in.empty(); ++n) {
        const uint8_t type = in.Byte();
        const std::string key = in.Short();
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        Expected e;
        switch (type % 6) {
            case 0: {
                const auto v = static_cast<int64_t>(in.U64());
                sqlite3_bind_int64(s, 2, v);
                e = engine::PrefValue(v);
                break;
            }
            case 1: {
                const double d = std::bit_cast<double>(in.U64());
                sqlite3_bind_double(s, 2, d);
                // NaN is stored as NULL; doubles beyond a float's range are skipped.
                if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) {
                    const auto f = static_cast<float>(d);
                    if (std::isfinite(f)) e = engine::PrefValue(f);
                }
                break;
            }
            case 2:
            case 3: {
                const std::string v = in.Short();
                if (type % 6 == 2) {
                    sqlite3_bind_text(s, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                    e = engine::PrefValue(v);
                } else {
                    sqlite3_bind_blob(s, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                }
                break;
            }
            case 4:
                sqlite3_bind_null(s, 2);
                break;
            default: {
                // A small integer: the cases GetInt's range check is about.
                const int64_t v = static_cast<int64_t>(in.Byte()) - 128 +
                                  (in.Byte() & 1 ? int64_t{INT_MAX} : int64_t{INT_MIN});
                sqlite3_bind_int64(s, 2, v);
                e = engine::PrefValue(v);
            }
        }
        if (sqlite3_step(s) == SQLITE_DONE) want[key] = e;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return want;
}

void CheckReads(const engine::Prefs& p, const std::string& key, const Expected& e) {
    if (!e) {
        PJ_FUZZ_CHECK(!p.HasKey(key), "a skipped row is absent");
        return;
    }
    PJ_FUZZ_CHECK(p.HasKey(key), "a stored row is present");
    if (const auto* i = std::get_if<int64_t>(&*e)) {
        const bool fits = *i >= INT_MIN && *i <= INT_MAX;
        PJ_FUZZ_CHECK(p.GetInt(key, 7) == (fits ? static_cast<int>(*i) : 7), "integer");
        PJ_FUZZ_CHECK(p.GetString(key, "d") == "d", "an integer is no string");
    } else if (const auto* f = std::get_if<float>(&*e)) {
        PJ_FUZZ_CHECK(std::bit_cast<uint32_t>(p.GetFloat(key, 7.0f)) == std::bit_cast<uint32_t>(*f),
                      "float");
        PJ_FUZZ_CHECK(p.GetInt(key, 7) == 7, "a float is no integer");
    } else {
        PJ_FUZZ_CHECK(p.GetString(key) == std::get<std::string>(*e), "string");
        PJ_FUZZ_CHECK(p.GetFloat(key, 7.0f) == 7.0f, "a string is no float");
    }
}

bool Same(const engine::PrefValue& a, const engine::PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pj_fuzz::QuietLogs();
    g_dir = pj_fuzz::ScratchDir("prefs");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_dir.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    fs::create_directories(g_dir);
    const std::string file = (fs::path(g_dir) / "prefs.db").string();

    pj_fuzz::Reader in(data, size);
    const uint8_t mode = in.Byte();
    std::optional<std::map<std::string, Expected>> want;
    if (mode & 1)
        want = WriteRows(in, file);
    else
        pj_fuzz::WriteFile(file, in.Rest());

    std::vector<std::pair<std::string, engine::PrefValue>> dump;
    bool saved = false;
    {
        engine::Prefs p;
        p.Open(g_dir);
        if (want)
            for (const auto& [k, e] : *want)
                CheckReads(p, k, e);
        dump = p.Dump();
        for (const auto& [k, v] : dump) {
            // Every getter on every key, whatever its type.
            (void)p.GetInt(k);
            (void)p.GetFloat(k);
            (void)p.GetString(k);
        }
        const auto j = nlohmann::json::parse(p.DumpJson(), nullptr, false);
        PJ_FUZZ_CHECK(j.is_object(), "the dump is a JSON object");
        // Writing everything back under new keys, then saving, must reach the file.
        for (const auto& [k, v] : dump) {
            const std::string copy = "copy." + k;
            if (const auto* i = std::get_if<int64_t>(&v)) {
                if (*i >= INT_MIN && *i <= INT_MAX) p.SetInt(copy, static_cast<int>(*i));
            } else if (const auto* f = std::get_if<float>(&v)) {
                p.SetFloat(copy, *f);
            } else {
                p.SetString(copy, std::get<std::string>(v));
            }
        }
        saved = p.Save();
        dump = p.Dump();
    }
    engine::Prefs again;
    if (saved && again.Open(g_dir)) {
        const auto back = again.Dump();
        PJ_FUZZ_CHECK(back.size() == dump.size(), "every saved key comes back");
        for (size_t i = 0; i < back.size(); ++i)
            PJ_FUZZ_CHECK(back[i].first == dump[i].first && Same(back[i].second, dump[i].second),
                          "every saved value comes back unchanged");
    }
    return 0;
}
