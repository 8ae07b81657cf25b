/*
 * Computes a digest of a finished run by feeding bytes in a fixed order into one running FNV-1a
 * value. StateHash first takes the preference store, skipping wall-clock keys, then the player's
 * and the enemy's positions. Since each byte changes the state that the next one meets, reordering
 * any step changes the digest.
 */
#include "app/state_hash.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/game.h"
#include "core/map.h"
#include "fighters/character.h"
#include "platform/prefs/prefs.h"

namespace app {
namespace {

// Stored from the wall clock: they differ between any two runs.
constexpr std::array<std::string_view, 1> kClockKeys = {"TIMESTAMP1"};

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 0x100000001b3ull;
    }
    // The length goes in first, so "ab" then "c" does not hash like "a" then "bc".
    void Text(std::string_view s) {
        const std::uint64_t n = s.size();
        Bytes(&n, sizeof n);
        Bytes(s.data(), s.size());
    }
    // Hashes the exact bits, so even a last-digit difference or 0.0 against -0.0 changes the
    // digest.
    void Float(float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        Bytes(&bits, sizeof bits);
    }
};

void Position(Fnv& f, const popjoust::Character* c) {
    // A missing fighter leaves a marker instead of nothing, while a missing sphere adds no bytes.
    if (!c) {
        f.Text("none");
        return;
    }
    for (const engine::SceneObject* o :
         {&c->object(), c->sphere ? &c->sphere.Alive()->object() : nullptr}) {
        if (!o) continue;
        const glm::vec3 p = o->transform().position();
        f.Float(p.x);
        f.Float(p.y);
        f.Float(p.z);
    }
}

}  // namespace

std::string StateHash() {
    Fnv f;
    for (const auto& [key, value] : engine::Prefs::Get().Dump()) {
        bool clock = false;
        for (std::string_view k : kClockKeys)
            clock = clock || key == k;
        if (clock) continue;
        f.Text(key);
        // The type tag keeps values of different types apart even when their bytes agree.
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            f.Text("i");
            f.Bytes(i, sizeof *i);
        } else if (const auto* x = std::get_if<float>(&value)) {
            f.Text("f");
            f.Float(*x);
        } else {
            f.Text("s");
            f.Text(std::get<std::string>(value));
        }
    }
    const popjoust::Game* g = popjoust::Game::instance();
    const popjoust::Map* map = g ? g->map.Alive() : nullptr;
    Position(f, map ? map->playerCharacter.Alive() : nullptr);
    Position(f, map ? map->enemyCharacter.Alive() : nullptr);
    return fmt::format("{:016x}", f.h);
}

}  // namespace app
