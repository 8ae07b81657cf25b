#include "app/autoplay.h"

#include "app/touch_driver.h"
#include "app/track_planner.h"

#include <glm/glm.hpp>

#include <malloc.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "fighters/vehicle.h"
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
using popjoust::WeaponAbilities;
using popjoust::WeaponScript;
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

/// What a finger does this frame: a stick position and at most one tap.
// First in, first out over kept storage: a deque takes a new block and frees an old one every
// few dozen entries, this grows only when it is full.
template <class T>
class Fifo {
  public:
    void push_back(const T& v) {
        if (size_ == slots_.size()) Grow();
        slots_[(head_ + size_) % slots_.size()] = v;
        ++size_;
    }
    void pop_front() {
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }
    const T& front() const { return slots_[head_]; }
    size_t size() const { return size_; }
    void clear() { head_ = size_ = 0; }

  private:
    void Grow() {
        std::vector<T> grown(std::max<size_t>(32, slots_.size() * 2));
        for (size_t i = 0; i < size_; ++i)
            grown[i] = slots_[(head_ + i) % slots_.size()];
        slots_.swap(grown);
        head_ = 0;
    }
    std::vector<T> slots_;
    size_t head_ = 0, size_ = 0;
};

struct Intent {
    enum Tap { None, Left, Right, Special, Float };
    glm::vec2 stick{0.0f};
    Tap tap = None;
};

bool IsShieldId(int id) {
    return WeaponScript::IsShield(static_cast<WeaponScript::WeaponType>(id));
}

/// The vehicles the good player rides, best first (showroom positions).
constexpr std::array<int, 5> kVehiclePreference = {4, 2, 3, 1, 0};

// Arena distances between the fighters' centres: the balls touch at 2.
constexpr float kContact = 2.0f;
constexpr int kLongestIdle = 5 * 60;  // frames: no enemy pattern waits longer between swings

/// How far from the other fighter's centre a weapon of this kind pops or stuns, as the
/// arena shows it: the round shield sweeps wide, the driller and the small shield only touch.
float Reach(int kind) {
    switch (static_cast<WeaponScript::WeaponType>(kind)) {
        case WeaponScript::WeaponType::RoundShield:
            return 3.8f;
        case WeaponScript::WeaponType::Spear:
            return 3.4f;
        case WeaponScript::WeaponType::Sword:
        case WeaponScript::WeaponType::Katana:
            return 3.1f;
        default:
            return 2.2f;
    }
}

/// Where to stand while one's own weapon of this kind swings: as far as it still pops, so a
/// small shield raised by the enemy in the meantime does not reach.
float HoldAt(int kind) {
    switch (static_cast<WeaponScript::WeaponType>(kind)) {
        case WeaponScript::WeaponType::RoundShield:
            return 3.3f;
        case WeaponScript::WeaponType::Spear:
        case WeaponScript::WeaponType::Sword:
        case WeaponScript::WeaponType::Katana:
            return 2.2f;
        default:
            return kContact;
    }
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
    const char* traceEnv = std::getenv("PJ_AUTOPLAY_TRACE");
    const bool trace = traceEnv != nullptr;
    const bool traceFrames = trace && traceEnv[0] == '2';
    bool wasBack = false, wasStunned = false;
    int tracedMe = -1, tracedFoe = -1;  // balloons at the last traced arena line
    // A handle, not a pointer: a level left through the back button is destroyed before its
    // line is printed.
    engine::Ref<popjoust::Map> map;
    bool bossMap = false;  // the level's kind, still known once the map is gone
    TrackPlanner track;
    TouchDriver fingers;
    float nextFloatZ = -1e9f;
    States lastState = States::None;
    bool pressed = false;   // the screen's button was pressed during this visit
    int sincePress = 0;     // frames since that press
    bool reported = false;  // this level's result line was printed

    // A person acts on what they saw a moment ago: intents wait this many frames.
    int reaction = 0;
    Fifo<Intent> pending;
    Fifo<float> seenTargets;  // the track's lane, as the casual player saw it
    // Casual drags miss their target by an offset that drifts from drag to drag.
    float aimError = 0.0f;
    float aimGain = 1.0f;
    int64_t nextAimChange = 0;
    int64_t nextTap = 0;  // human tapping rate
    // The good player's arena: a short pause before each opening so no exchange replays.
    int64_t strikeAt = -1;
    int clashes = 0;           // step-backs in a row with no balloon popped
    bool knocked = false;      // the bot is in a step-back or stun
    int cooldown = 0;          // frames before it closes in again after one
    bool swingNearby = false;  // the enemy swings within reach of the edge
    bool opening = false;      // that swing is over: the time to strike
    int64_t idleSince = 0;     // the enemy's last swing
    // The showroom: positions seen locked since the last win, and how long browsing took.
    std::vector<int> lockedSeen;
    int browseFrames = 0;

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

    BotProfile profile() const { return settings.profile; }

    void Bind(popjoust::Map& m) {
        map = &m;
        bossMap = m.mapType == popjoust::Map::MapType::BossMap;
        track.Bind(m.object(), {});
        nextFloatZ = -1e9f;
        watch = Watch{};
        pending.clear();
        seenTargets.clear();
        strikeAt = -1;
        clashes = 0;
        knocked = false;
        cooldown = 0;
        swingNearby = opening = false;
        idleSince = 0;
        switch (profile()) {
            case BotProfile::Never:
                reaction = random.Between(12, 24);
                break;
            case BotProfile::Casual:
                reaction = random.Between(15, 24);  // 250 to 400 ms
                break;
            case BotProfile::Good:
                reaction = 0;
                break;
        }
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
        if (foeBalloons != watch.foeBalloons) {
            watch.lastPop = frames;
            clashes = 0;
        }
        watch.foeBalloons = foeBalloons;
        if (frames - watch.lastPop >= 60 * 60) watch.stalled = true;
    }

    /// Carries out an intent through the fingers, after the profile's reaction time.
    /// The stick follows at once (a held finger keeps its own position steady); taps come
    /// the reaction time after what caused them.
    void Act(const Intent& now) {
        fingers.Stick(now.stick);
        pending.push_back(now);
        if (static_cast<int>(pending.size()) <= reaction) return;
        const Intent it = pending.front();
        pending.pop_front();
        Game* g = Game::instance();
        switch (it.tap) {
            case Intent::None:
                break;
            case Intent::Left:
            case Intent::Right:
            case Intent::Special: {
                popjoust::CombatController* console = g ? g->combatController.Alive() : nullptr;
                if (!console) break;
                engine::SceneObject* b = it.tap == Intent::Left    ? console->leftButton.Alive()
                                         : it.tap == Intent::Right ? console->rightButton.Alive()
                                                                   : console->specialButton.Alive();
                fingers.TapWorld(b);
                break;
            }
            case Intent::Float: {
                popjoust::MenuGame* hud = g ? g->menuGame.Alive() : nullptr;
                engine::Image* button = hud ? hud->balloonButton.Alive() : nullptr;
                if (button) fingers.TapUi(&button->object());
                break;
            }
        }
    }

    // ---- The runner track ----

    Intent Runner(Character& c) {
        Intent it;
        if (profile() == BotProfile::Never) return it;
        const glm::vec3 p = c.sphere->transform().position();
        const glm::vec3 v = c.sphere->velocity();
        popjoust::BalloonManager* bm = c.balloonManager.Alive();
        if (bm && bm->count() >= 2 && p.z >= nextFloatZ)
            if (const Hazard* h = track.FullWidthAhead(p.z)) {
                it.tap = Intent::Float;
                nextFloatZ = h->z1;
            }
        float target = track.Target(p);
        float gain = 1.0f;
        if (profile() == BotProfile::Casual) {
            // The lane seen a reaction time ago, missed by a drifting offset, dragged with a
            // hand that overshoots or falls short.
            seenTargets.push_back(target);
            while (static_cast<int>(seenTargets.size()) > reaction + 1)
                seenTargets.pop_front();
            target = seenTargets.front();
            if (frames >= nextAimChange) {
                aimError = random.Range(-0.35f, 0.35f);
                aimGain = random.Range(0.7f, 1.2f);
                nextAimChange = frames + random.Between(25, 70);
            }
            target += aimError;
            gain = aimGain;
        }
        const float jx = std::clamp(gain * (0.9f * (target - p.x) - 0.22f * v.x), -1.0f, 1.0f);
        it.stick = {jx, 0.0f};
        return it;
    }

    // ---- The arena ----

    /// What the bot sees of the other side: a rider or a boss.
    struct Opponent {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        WeaponAbilities* weapons = nullptr;
        popjoust::BalloonManager* balloons = nullptr;
        bool guarding = false;  // a raised shield that only throws a blow back
        bool boss = false;
    };

    static Opponent Of(Character& foe) {
        Opponent o;
        o.position = foe.sphere->transform().position();
        o.velocity = foe.sphere->velocity();
        o.weapons = foe.object().GetComponent<WeaponAbilities>();
        o.balloons = foe.balloonManager.Alive();
        return o;
    }

    static Opponent Of(popjoust::Boss& boss) {
        Opponent o;
        o.position = boss.transform().position();
        o.weapons = boss.weaponAbilities.Alive();
        o.balloons = boss.balloonManager.Alive();
        if (popjoust::BossPart* part = boss.currentBossPart.Alive())
            if (WeaponScript* shield = part->bossShieldWeapon.Alive())
                o.guarding = shield->activated;
        o.boss = true;
        return o;
    }

    /// The active pair's hand slots (a spider that switched uses slots 2 and 3).
    static int Slot(const WeaponAbilities& w, int hand) {
        return w.switchedToNewArms() ? hand + 2 : hand;
    }
    static bool Holds(const WeaponAbilities& w, int slot) {
        return w.WeaponIn(slot) && w.WeaponIdIn(slot) != 0;
    }
    static bool Strikes(const WeaponAbilities& w, int slot) {
        return Holds(w, slot) && !IsShieldId(w.WeaponIdIn(slot));
    }
    static bool Shields(const WeaponAbilities& w, int slot) {
        return Holds(w, slot) && IsShieldId(w.WeaponIdIn(slot));
    }
    static bool AnyOpen(const WeaponAbilities& w, bool shields) {
        for (int h = 0; h < WeaponAbilities::HANDS; ++h)
            if (WeaponScript* s = w.WeaponIn(h))
                if (s->activated && s->isShield() == shields) return true;
        return false;
    }

    void TraceArena(Character& me, WeaponAbilities* mine, const Opponent& foe, float dist) {
        WeaponAbilities* theirs = foe.weapons;
        // Moments worth a screenshot: a knock-back after a clash and a stun, either side.
        const bool back = !mine->canReset() || (theirs && !theirs->canReset());
        const bool stunned = mine->isStunned() || (theirs && theirs->isStunned());
        if (back && !wasBack)
            std::fprintf(stderr, "event knockback total=%lld\n", static_cast<long long>(total));
        if (stunned && !wasStunned)
            std::fprintf(stderr, "event stun total=%lld\n", static_cast<long long>(total));
        wasBack = back;
        wasStunned = stunned;
        if (!theirs) return;
        auto hands = [](WeaponAbilities* w) {
            std::string s;
            for (int h = 0; h < 2; ++h) {
                WeaponScript* ws = w->WeaponIn(Slot(*w, h));
                s +=
                    std::to_string(w->WeaponIdIn(Slot(*w, h))) + (ws && ws->activated ? "* " : " ");
            }
            s += w->isAttacking() ? "A" : "-";
            s += w->isStunned() ? "S" : (w->canReset() ? "-" : "K");
            return s;
        };
        const int mb = me.balloonManager ? me.balloonManager->count() : -1;
        const int fb = foe.balloons ? foe.balloons->count() : -1;
        if (traceFrames || mb != tracedMe || fb != tracedFoe)
            std::fprintf(stderr, "F %lld d=%.2f me[%s] %d foe[%s] %d\n",
                         static_cast<long long>(frames), dist, hands(mine).c_str(), mb,
                         hands(theirs).c_str(), fb);
        tracedMe = mb;
        tracedFoe = fb;
    }

    /// Never steers: taps an attack button at a person's rate, whatever happens.
    Intent TapAway(const WeaponAbilities& mine) {
        Intent it;
        if (frames < nextTap) return it;
        nextTap = frames + random.Between(12, 20);  // 3 to 5 taps a second
        const bool left = Holds(mine, Slot(mine, 0));
        const bool right = Holds(mine, Slot(mine, 1));
        if (left && right)
            it.tap = random.Chance(0.5f) ? Intent::Left : Intent::Right;
        else
            it.tap = left ? Intent::Left : Intent::Right;
        return it;
    }

    /// Drives at the enemy and taps away once close; no reading of the enemy at all.
    Intent CasualArena(const WeaponAbilities& mine, float dist, float closeIn) {
        Intent it;
        if (dist > closeIn + aimError * 0.3f) it.stick = {0.0f, std::clamp(aimGain, 0.7f, 1.0f)};
        if (frames >= nextAimChange) {
            aimError = random.Range(-0.7f, 0.7f);
            aimGain = random.Range(0.6f, 1.3f);
            nextAimChange = frames + random.Between(25, 70);
        }
        if (dist < closeIn + 1.0f) it.tap = TapAway(mine).tap;
        return it;
    }

    /// Drives up and strikes, raises a shield against a swing, keeps off a raised shield.
    /// Once exchanges keep ending in step-backs with nothing popped it turns patient: it
    /// waits at the edge of the enemy's reach for a swing to pass and strikes in the opening,
    /// with its timing and hand drawn afresh, so that no exchange repeats itself.
    Intent GoodArena(Character& me, WeaponAbilities& mine, const Opponent& foe, float dist) {
        Intent it;
        WeaponAbilities* theirs = foe.weapons;
        if (cooldown > 0) --cooldown;
        if (!mine.canReset() || mine.isStunned()) {
            if (!knocked) {
                knocked = true;
                ++clashes;
            }
            // Thrown back: back off a moment, a longer one drawn at random once it repeats.
            it.stick = {0.0f, -0.6f};
            cooldown = 30 + random.Between(0, clashes >= 2 ? 45 : 10);
            strikeAt = -1;
            opening = swingNearby = false;
            return it;
        }
        knocked = false;
        // The hand to strike with: a weapon that pops balloons, else a shield that stuns.
        int strikeSlot = -1, shieldSlot = -1;
        for (int h : {1, 0}) {
            const int s = Slot(mine, h);
            if (strikeSlot < 0 && Strikes(mine, s)) strikeSlot = s;
            if (shieldSlot < 0 && Shields(mine, s)) shieldSlot = s;
        }
        if (Strikes(mine, Slot(mine, 0)) && Strikes(mine, Slot(mine, 1)) && random.Chance(0.5f))
            strikeSlot = Slot(mine, 0);
        const int attackSlot = strikeSlot >= 0 ? strikeSlot : shieldSlot;
        const bool foeFree = theirs && theirs->canReset() && !theirs->isStunned();
        const bool foeHelpless = theirs && !foeFree;
        const bool foeSwings = foeFree && theirs->isAttacking();
        const bool foeBlade = theirs && AnyOpen(*theirs, false);
        const bool guarded = foe.guarding || (theirs && AnyOpen(*theirs, true));
        // Out of reach of everything the enemy holds; closing in fast carries the ball on.
        float safe = 0.0f;
        for (int h = 0; theirs && h < WeaponAbilities::HANDS; ++h)
            if (Holds(*theirs, h)) safe = std::max(safe, Reach(theirs->WeaponIdIn(h)));
        const glm::vec3 v = me.sphere->velocity() - foe.velocity;
        const glm::vec3 rel = foe.position - me.sphere->transform().position();
        const glm::vec2 towards = glm::vec2(rel.x, rel.z) / std::max(dist, 0.01f);
        const float closing = glm::dot(towards, glm::vec2(v.x, v.z));
        safe += 0.3f;
        // Drives to a distance and stops there, braking for the speed it closes in at.
        auto approach = [&](float target) {
            return glm::vec2(0.0f,
                             std::clamp(0.8f * (dist - target) - 0.25f * closing, -1.0f, 1.0f));
        };
        // Where the swing in progress (or the next one) is held, and where to press for it.
        int swingKind = attackSlot >= 0 ? mine.WeaponIdIn(attackSlot) : 0;
        for (int h = 0; h < 2; ++h)
            if (WeaponScript* w = mine.WeaponIn(Slot(mine, h)); w && w->activated)
                swingKind = mine.WeaponIdIn(Slot(mine, h));
        const float hold = HoldAt(swingKind);
        const float reach = hold + (IsShieldId(swingKind) ? 0.1f : 0.35f);
        auto tapOf = [](int slot) { return slot % 2 == 0 ? Intent::Left : Intent::Right; };
        // A swing that ends close by opens the way in; any new swing closes it.
        if (foeSwings || guarded) {
            if (dist < safe + 2.0f) swingNearby = true;
            opening = false;
            idleSince = frames;
        } else if (swingNearby) {
            swingNearby = false;
            opening = true;
            strikeAt = -1;
        }
        VehicleUse(me, mine, foe, dist, foeSwings, it);
        if (foe.boss || clashes < 2) {
            if (dist > (foe.boss ? 2.4f : 3.2f) && cooldown == 0) {
                it.stick = {0.0f, 1.0f};
                return it;
            }
            // A stunned enemy is struck from up close: a jump or rush may have left a gap.
            if (foeHelpless && dist > kContact + 0.3f) it.stick = approach(kContact);
            if (mine.isAttacking() || it.tap != Intent::None) return it;
            if (foeSwings && shieldSlot >= 0) {
                // Up as the blade comes: a shield raised at the wind-up is down again too soon.
                if (foeBlade) it.tap = tapOf(shieldSlot);
            } else if (!guarded || shieldSlot >= 0)
                it.tap = attackSlot >= 0 ? tapOf(attackSlot) : Intent::None;
            return it;
        }
        if (mine.isAttacking()) {
            // The swing is on: back off if the enemy answers before it lands, else stay close.
            if (((foeSwings && !AnyOpen(mine, false)) || guarded) && dist < safe)
                it.stick = {0.0f, -1.0f};
            else
                it.stick = approach(hold);
            return it;
        }
        if (foe.boss) {
            // A boss stands still and keeps its pattern through a step-back: strike whenever its
            // shield is down, raise a shield against its swing.
            if (foeBlade && shieldSlot >= 0) {
                it.tap = tapOf(shieldSlot);
                return it;
            }
            if (dist > kContact + 0.35f) it.stick = {0.0f, 1.0f};
            if (guarded && shieldSlot < 0) return it;
            if (dist < kContact + 0.65f && attackSlot >= 0) it.tap = tapOf(attackSlot);
            return it;
        }
        if (foeSwings || guarded) {
            strikeAt = -1;
            // A raised shield throws a swinging enemy back and costs nothing.
            if (shieldSlot >= 0 && foeBlade && dist < safe) {
                it.tap = tapOf(shieldSlot);
                return it;
            }
            if (dist < safe + 0.5f) it.stick = approach(safe + 0.8f);
            return it;
        }
        // No swing for longer than any enemy waits: it does not swing at all, go in.
        if (!opening && !foeHelpless && frames - idleSince > kLongestIdle) opening = true;
        if (!opening && !foeHelpless) {
            // Arriving from afar meets the enemy's next swing as often as not: wait at the
            // edge of its reach for the swing to pass.
            it.stick = approach(safe + 0.5f);
            return it;
        }
        if (strikeAt < 0) {
            const int most = clashes >= 2 ? 24 : 8;
            strikeAt = frames + (foeHelpless ? 0 : random.Between(0, most));
        }
        if (frames < strikeAt) return it;
        it.stick = approach(hold);
        if (dist <= reach && attackSlot >= 0) {
            it.tap = tapOf(attackSlot);
            strikeAt = -1;
            opening = false;
        }
        return it;
    }

    /// The vehicle's special where it pays: the walker's landing and the spinner's rush stun
    /// the enemy, the spider turns to the pair of arms that holds a striking weapon.
    void VehicleUse(Character& me, WeaponAbilities& mine, const Opponent& foe, float dist,
                    bool foeSwings, Intent& it) {
        popjoust::VehicleScript* vs = me._vehicleScript.Alive();
        if (!vs || vs->_isUsingAbility || it.tap != Intent::None) return;
        WeaponAbilities* theirs = foe.weapons;
        const bool foeStunned = theirs && theirs->isStunned();
        switch (me.vehicleType) {
            case popjoust::VehicleType::Walker:
                // A boss is not stunned by the landing, and the crouch costs the drive.
                if (!foe.boss && !foeStunned && !mine.isAttacking() && dist < 3.2f)
                    it.tap = Intent::Special;
                break;
            case popjoust::VehicleType::Spinner:
                if (!foeStunned && !foeSwings && !mine.isAttacking() && dist > 3.5f && dist < 9.0f)
                    it.tap = Intent::Special;
                break;
            case popjoust::VehicleType::Spider: {
                auto striking = [&](bool other) {
                    const int base = mine.switchedToNewArms() != other ? 2 : 0;
                    return Strikes(mine, base) || Strikes(mine, base + 1);
                };
                if (!mine.isAttacking() && !striking(false) && striking(true))
                    it.tap = Intent::Special;
                break;
            }
            default:
                break;
        }
    }

    Intent Arena(Character& me, const Opponent& foe) {
        auto* mine = me.object().GetComponent<WeaponAbilities>();
        if (!mine || !me.sphere) return {};
        const glm::vec3 d = foe.position - me.sphere->transform().position();
        const float dist = glm::length(glm::vec2(d.x, d.z));
        if (trace) TraceArena(me, mine, foe, dist);
        switch (profile()) {
            case BotProfile::Never:
                return TapAway(*mine);
            case BotProfile::Casual:
                return CasualArena(*mine, dist, foe.boss ? 2.4f : 2.6f);
            case BotProfile::Good:
                break;
        }
        return GoodArena(me, *mine, foe, dist);
    }

    // ---- Screens ----

    /// Presses a screen button the way a finger would, once it can be pressed.
    bool PressWhenReady(engine::Button* b) {
        if (pressed || !b || !b->IsInteractable() || !fingers.TapUi(&b->object())) return false;
        pressed = true;
        sincePress = 0;
        return true;
    }

    /// Browses the showroom to the best vehicle it can ride; true while still browsing.
    bool ChooseVehicle(popjoust::MenuHome& home) {
        if (profile() != BotProfile::Good || !settings.chooseVehicle) return false;
        popjoust::VehicleSetter* shop = home.vehicleSetter.Alive();
        // A player gives up on a showroom that does not answer.
        if (!shop || shop->unlockableVehicles.empty() || ++browseFrames > 6 * 60) return false;
        if (shop->buttonLocked()) return true;
        const int n = static_cast<int>(shop->unlockableVehicles.size());
        const int at = shop->currentVehicleIndex();
        engine::Button* badge = shop->bLock.Alive();
        if (badge && badge->object().activeInHierarchy() &&
            std::find(lockedSeen.begin(), lockedSeen.end(), at) == lockedSeen.end())
            lockedSeen.push_back(at);
        int want = at;
        for (int v : kVehiclePreference)
            if (v < n && std::find(lockedSeen.begin(), lockedSeen.end(), v) == lockedSeen.end()) {
                want = v;
                break;
            }
        if (want == at) return false;
        const int ahead = ((want - at) % n + n) % n;
        engine::Button* arrow = ahead <= n - ahead ? shop->bNext.Alive() : shop->bPrev.Alive();
        if (arrow && arrow->IsInteractable()) fingers.TapUi(&arrow->object());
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
            browseFrames = 0;
            if (lastState == States::Home || lastState == States::Playing) reported = false;
        }
        switch (g->state()) {
            case States::None:
                return true;
            case States::Home: {
                if (!g->map) return true;
                popjoust::MenuHome* home = g->menuHome.Alive();
                engine::Button* play = home ? home->bPlay.Alive() : nullptr;
                if (!pressed && home && ChooseVehicle(*home)) return true;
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
                // A win may have unlocked a vehicle: the showroom is looked at afresh.
                if (won) lockedSeen.clear();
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
        Intent it;
        if (me->runnerMode()) {
            Observe(*me, -1);
            it = Runner(*me);
        } else if (Character* foe = map->enemyCharacter.Alive()) {
            if (foe->sphere) {
                const Opponent o = Of(*foe);
                Observe(*me, o.balloons ? o.balloons->count() : -1);
                it = Arena(*me, o);
            }
        } else if (popjoust::Boss* boss = map->bossCharacter.Alive()) {
            const Opponent o = Of(*boss);
            Observe(*me, o.balloons ? o.balloons->count() : -1);
            it = Arena(*me, o);
        }
        Act(it);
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
        // A fight that has not ended after four minutes, or a rider held still on the track
        // for twenty seconds, is given up with the HUD's back button.
        if (frames > 60 * 240 || watch.stillFrames > 20 * 60)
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
        // Heap in use at each level's end: the soak's memory per level, without a profiler.
        if (trace) std::fprintf(stderr, "trace level=%d heap=%zu\n", level, mallinfo2().uordblks);
        reported = true;
        pending.clear();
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
