#include "app/autoplay.h"

#include "app/touch_driver.h"
#include "app/track_planner.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "combat/boss.h"
#include "combat/boss_part.h"
#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/combat_controller.h"
#include "fighters/ui_joystick.h"
#include "menus/menu_game.h"
#include "menus/menu_home.h"
#include "menus/menu_lose.h"
#include "menus/menu_win.h"
#include "menus/vehicle_setter.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "platform/ui/controls.h"

namespace app {

using popjoust::Character;
using popjoust::Game;
using States = popjoust::Game::States;

namespace {

/// The bot's own generator (splitmix64): the same numbers on every machine and library, and
/// the game's random stream is never touched.
class BotRandom {
  public:
    explicit BotRandom(uint64_t seed) : state_(seed ^ 0x5bd1e9955bd1e995ull) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /// Uniform in [lo, hi].
    float Range(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24);
    }
    /// Uniform integer in [lo, hi].
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % uint64_t(hi - lo + 1)); }
    bool Chance(float p) { return Range(0.0f, 1.0f) < p; }

  private:
    uint64_t state_;
};

const char* CauseName(int cause) {
    static const char* const names[] = {"none", "water", "duel", "giveup"};
    return names[cause];
}

}  // namespace

struct Autoplay::Impl {
    engine::Scene& scene;
    int levels;
    Autoplay::Settings settings;
    BotRandom random;
    int finished = 0;
    int level = 1;
    int64_t frames = 0;
    int64_t total = 0;  // frames since the process started, for the trace
    const bool trace = std::getenv("PJ_AUTOPLAY_TRACE") != nullptr;
    bool wasBack = false, wasStunned = false;
    // A handle, not a pointer: a level left through the back button is destroyed before its
    // line is printed.
    engine::Ref<popjoust::Map> map;
    bool bossMap = false;  // the level's kind, still known once the map is gone
    TrackPlanner track;
    TouchDriver fingers;
    float nextFloatZ = -1e9f;
    int cooldown = 0;
    States lastState = States::None;
    bool pressed = false;   // the screen's button was pressed during this visit
    int sincePress = 0;     // frames since that press
    bool reported = false;  // this level's result line was printed

    /// What the level's line tells beside the result, watched while it is played.
    struct Watch {
        int vehicle = 0;
        int balloons = 0;
        bool arena = false;   // the rider reached the arena
        float lastZ = -1e9f;  // track progress, for a rider that stands still
        int stillFrames = 0;
        int64_t lastPop = 0;  // frame of the arena's start or its last popped balloon
        int foeBalloons = -1;
        bool stalled = false;
    } watch;
    enum Cause { None, Water, Duel, GiveUp };

    Impl(engine::Scene& s, int n, Autoplay::Settings st)
        : scene(s), levels(n), settings(st), random(st.seed), fingers(s) {}

    void Bind(popjoust::Map& m) {
        map = &m;
        bossMap = m.mapType == popjoust::Map::MapType::BossMap;
        track.Bind(m.object(), {});
        nextFloatZ = -1e9f;
        watch = Watch{};
        fingers.Release();
    }

    /// Keeps the line's figures of the level up to date; they outlive the level's objects.
    void Observe(Character& me, int foeBalloons) {
        watch.vehicle = me._vehicleIndex;
        if (popjoust::BalloonManager* bm = me.balloonManager.Alive()) {
            if (watch.arena && bm->count() != watch.balloons) watch.lastPop = frames;
            watch.balloons = bm->count();
        }
        if (me.runnerMode()) {
            const float z = me.sphere->transform().position().z;
            // Only once it drives: the start waits for the ad and the rider's own second.
            const bool still = me.speed > 0.0f && std::abs(z - watch.lastZ) < 0.002f;
            watch.stillFrames = still ? watch.stillFrames + 1 : 0;
            watch.lastZ = z;
            if (watch.stillFrames >= 3 * 60) watch.stalled = true;
            return;
        }
        if (!watch.arena) {
            watch.arena = true;
            watch.lastPop = frames;
        }
        if (foeBalloons != watch.foeBalloons) watch.lastPop = frames;
        watch.foeBalloons = foeBalloons;
        if (frames - watch.lastPop >= 60 * 60) watch.stalled = true;
    }

    void Move(glm::vec2 v) { fingers.Stick(v); }

    void Runner(Character& c) {
        if (settings.profile == BotProfile::Never) return;
        glm::vec3 p = c.sphere->transform().position();
        glm::vec3 v = c.sphere->velocity();
        popjoust::BalloonManager* bm = c.balloonManager.Alive();
        if (bm && bm->count() >= 2 && p.z >= nextFloatZ)
            if (const Hazard* h = track.FullWidthAhead(p.z)) {
                Game* g = Game::instance();
                popjoust::MenuGame* hud = g ? g->menuGame.Alive() : nullptr;
                engine::Image* button = hud ? hud->balloonButton.Alive() : nullptr;
                if (button && fingers.TapUi(&button->object())) nextFloatZ = h->z1;
            }
        float jx = std::clamp(0.9f * (track.Target(p) - p.x) - 0.22f * v.x, -1.0f, 1.0f);
        Move({jx, 0.0f});
    }

    /// Taps one of the arena console's buttons.
    void Press(int hand) {
        Game* g = Game::instance();
        popjoust::CombatController* console = g ? g->combatController.Alive() : nullptr;
        if (!console) return;
        fingers.TapWorld(hand == 0 ? console->leftButton.Alive() : console->rightButton.Alive());
    }

    /// What the bot sees of the other side: a rider or a boss.
    struct Opponent {
        glm::vec3 position{0.0f};
        popjoust::WeaponAbilities* weapons = nullptr;
        popjoust::BalloonManager* balloons = nullptr;
        bool guarding = false;  // a raised shield that only throws a blow back
        float closeIn = 3.2f;   // the bot drives on while farther than this
    };

    static Opponent Of(Character& foe) {
        Opponent o;
        o.position = foe.sphere->transform().position();
        o.weapons = foe.object().GetComponent<popjoust::WeaponAbilities>();
        o.balloons = foe.balloonManager.Alive();
        return o;
    }

    static Opponent Of(popjoust::Boss& boss) {
        Opponent o;
        o.position = boss.transform().position();
        o.weapons = boss.weaponAbilities.Alive();
        o.balloons = boss.balloonManager.Alive();
        if (popjoust::BossPart* part = boss.currentBossPart.Alive())
            if (popjoust::WeaponScript* shield = part->bossShieldWeapon.Alive())
                o.guarding = shield->activated;
        // A boss has no ball: the bot drives on until its own ball stops against it.
        o.closeIn = 2.4f;
        return o;
    }

    void Arena(Character& me, const Opponent& foe) {
        auto* mine = me.object().GetComponent<popjoust::WeaponAbilities>();
        popjoust::WeaponAbilities* theirs = foe.weapons;
        if (!mine || !me.sphere) return;
        if (trace) {
            // Moments worth a screenshot: a knock-back after a clash and a stun, either side.
            const bool back = !mine->canReset() || (theirs && !theirs->canReset());
            const bool stunned = mine->isStunned() || (theirs && theirs->isStunned());
            if (back && !wasBack)
                std::fprintf(stderr, "event knockback total=%lld\n", static_cast<long long>(total));
            if (stunned && !wasStunned)
                std::fprintf(stderr, "event stun total=%lld\n", static_cast<long long>(total));
            wasBack = back;
            wasStunned = stunned;
        }
        const glm::vec3 d = foe.position - me.sphere->transform().position();
        const float dist = glm::length(glm::vec2(d.x, d.z));
        if (cooldown > 0) --cooldown;
        if (!mine->canReset()) {
            // Knocked back after a clash: back off a little before closing in again.
            Move({0.0f, -0.6f});
            cooldown = 30;
            return;
        }
        if (dist > foe.closeIn && cooldown == 0) {
            Move({0.0f, 1.0f});
            return;
        }
        Move(glm::vec2(0.0f));
        if (trace && frames % 20 == 0 && theirs) {
            auto hs = [](popjoust::WeaponAbilities* w) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "[%d%s %d%s] att=%d st=%d", w->WeaponIdIn(0),
                              w->WeaponIn(0) ? "" : "x", w->WeaponIdIn(1),
                              w->WeaponIn(1) ? "" : "x", w->isAttacking(), w->isStunned());
                return std::string(buf);
            };
            std::fprintf(stderr, "arena f=%lld d=%.2f me=%s b=%d foe=%s b=%d\n",
                         static_cast<long long>(frames), dist, hs(mine).c_str(),
                         me.balloonManager ? me.balloonManager->count() : -1, hs(theirs).c_str(),
                         foe.balloons ? foe.balloons->count() : -1);
        }
        if (mine->isAttacking() || mine->isStunned()) return;
        const bool foeSwinging = theirs && theirs->isAttacking();
        // A shield when the enemy swings, the striking hand otherwise.
        auto shieldHand = [&](int h) {
            return popjoust::WeaponScript::IsShield(
                       static_cast<popjoust::WeaponScript::WeaponType>(mine->WeaponIdIn(h))) &&
                   mine->WeaponIn(h);
        };
        auto strikeHand = [&](int h) {
            return mine->WeaponIn(h) && mine->WeaponIdIn(h) != 0 && !shieldHand(h);
        };
        // Striking into a raised shield only throws the bot back: wait for it to come down.
        bool foeGuarding = foe.guarding;
        for (int h = 0; theirs && h < popjoust::WeaponAbilities::HANDS; ++h)
            if (popjoust::WeaponScript* w = theirs->WeaponIn(h))
                foeGuarding |= w->activated && w->isShield();
        if (foeGuarding && !shieldHand(0) && !shieldHand(1)) return;
        int hand = -1;
        if (foeSwinging && shieldHand(0))
            hand = 0;
        else if (foeSwinging && shieldHand(1))
            hand = 1;
        else if (strikeHand(1))
            hand = 1;
        else if (strikeHand(0))
            hand = 0;
        else if (shieldHand(0))
            hand = 0;
        else if (shieldHand(1))
            hand = 1;
        if (hand >= 0) Press(hand);
    }

    /// Presses a screen button the way a finger would, once it can be pressed.
    bool PressWhenReady(engine::Button* b) {
        if (pressed || !b || !b->IsInteractable() || !fingers.TapUi(&b->object())) return false;
        pressed = true;
        sincePress = 0;
        return true;
    }

    bool Step() {
        ++frames;
        ++total;
        fingers.BeginFrame();
        Game* g = Game::instance();
        if (!g) return true;
        // Nothing happened a second after a press (no ad was ready): tap again, as a player would.
        if (pressed && ++sincePress > 60 && engine::Time::timeScale() > 0) pressed = false;
        if (g->state() != lastState) {
            // Back to Home from a level without a result: the bot gave it up.
            if (lastState == States::Playing && g->state() == States::Home &&
                !Report(false, GiveUp))
                return false;
            lastState = g->state();
            pressed = false;
            if (lastState == States::Home || lastState == States::Playing) reported = false;
        }
        switch (g->state()) {
            case States::None:
                return true;
            case States::Home: {
                if (!g->map) return true;
                popjoust::MenuHome* home = g->menuHome.Alive();
                engine::Button* play = home ? home->bPlay.Alive() : nullptr;
                if (!pressed && play && play->object().activeInHierarchy()) {
                    Bind(*g->map.Alive());
                    level = popjoust::NovraBehaviour::dataManager()->GetLevel();
                    frames = 0;
                    PressWhenReady(play);
                }
                return true;
            }
            case States::Win:
            case States::Lose: {
                const bool won = g->state() == States::Win;
                if (!reported && !Report(won, won ? None : watch.arena ? Duel : Water))
                    return false;
                // Next after a win, Retry after a loss: the same buttons a player presses.
                engine::Button* b = nullptr;
                if (won) {
                    if (popjoust::MenuWin* w = g->menuWin.Alive()) b = w->bNext.Alive();
                } else if (popjoust::MenuLose* l = g->menuLose.Alive()) {
                    b = l->bRetry.Alive();
                }
                PressWhenReady(b);
                return true;
            }
            case States::Playing:
                break;
        }
        if (!map || !map->playerCharacter) return true;
        Character* me = map->playerCharacter.Alive();
        if (!me->sphere) return true;
        if (me->runnerMode()) {
            Observe(*me, -1);
            Runner(*me);
        } else if (Character* foe = map->enemyCharacter.Alive()) {
            if (foe->sphere) {
                const Opponent o = Of(*foe);
                Observe(*me, o.balloons ? o.balloons->count() : -1);
                Arena(*me, o);
            }
        } else if (popjoust::Boss* boss = map->bossCharacter.Alive()) {
            const Opponent o = Of(*boss);
            Observe(*me, o.balloons ? o.balloons->count() : -1);
            Arena(*me, o);
        }
        if (frames % 600 == 0 && trace) {
            glm::vec3 p = me->sphere->transform().position();
            Character* foe = map->enemyCharacter.Alive();
            glm::vec3 q = foe && foe->sphere ? foe->sphere->transform().position() : glm::vec3(0);
            std::fprintf(stderr,
                         "trace f=%lld runner=%d me=(%.1f %.1f %.1f) foe=(%.1f %.1f %.1f) spd=%.1f "
                         "cs=%.1f mv=%d kin=%d ts=%.1f\n",
                         static_cast<long long>(frames), me->runnerMode(), p.x, p.y, p.z, q.x, q.y,
                         q.z, me->speed, me->currentSpeed, me->canMove, me->sphere->isKinematic,
                         engine::Time::timeScale());
        }
        // A fight that has not ended after four minutes is given up with the HUD's back button.
        if (frames > 60 * 240)
            if (popjoust::MenuGame* hud = g->menuGame.Alive()) PressWhenReady(hud->bBack.Alive());
        return true;
    }

    /// Prints the finished level's line; false once the asked number of levels is done.
    bool Report(bool won, Cause cause) {
        const popjoust::Map* m = map.Alive();
        const bool boss =
            m ? m->mapType == popjoust::Map::MapType::BossMap : map.IsSet() && bossMap;
        // The first four fields come first and stay as they were: older readers parse them.
        std::printf(
            "level=%d boss=%d result=%s frames=%lld vehicle=%d balloons=%d cause=%s stalled=%d "
            "bot=%s\n",
            level, boss ? 1 : 0, won ? "WIN" : "LOSE", static_cast<long long>(frames),
            watch.vehicle, watch.balloons, CauseName(cause),
            watch.stalled || cause == GiveUp ? 1 : 0, BotProfileName(settings.profile));
        std::fflush(stdout);
        reported = true;
        fingers.Release();
        return ++finished < levels;
    }
};

Autoplay::Autoplay(engine::Scene& scene, int levels, Settings settings)
    : impl_(std::make_unique<Impl>(scene, levels < 1 ? 1 : levels, settings)) {}
Autoplay::~Autoplay() = default;
bool Autoplay::Step() {
    return impl_->Step();
}

}  // namespace app
