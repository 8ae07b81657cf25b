/*
 * Simulates particle effects on the CPU: each update ages and moves the living particles, then
 * emits new ones by rate and bursts, then checks whether the effect has ended. Play resets the
 * clock and the burst counters that emission works from, while Spawn gives each particle its
 * random start values. Particles are stored in local or world coordinates according to
 * simulationSpace, and spawning, gravity and bounds each convert accordingly. Colour and size over
 * life are not stored but worked out on request from age and lifetime.
 */
#include "platform/render/particles.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/reflect/type_registry.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"

namespace engine {

PJ_REGISTER(GradientColorKey, void) {
    t.Field("color", &GradientColorKey::color).Field("time", &GradientColorKey::time);
}
PJ_REGISTER(GradientAlphaKey, void) {
    t.Field("alpha", &GradientAlphaKey::alpha).Field("time", &GradientAlphaKey::time);
}
PJ_REGISTER(Gradient, void) {
    t.Field("colorKeys", &Gradient::colorKeys).Field("alphaKeys", &Gradient::alphaKeys);
}
PJ_REGISTER(ParticleBurst, void) {
    t.Field("time", &ParticleBurst::time)
        .Field("count", &ParticleBurst::count)
        .Field("cycles", &ParticleBurst::cycles)
        .Field("interval", &ParticleBurst::interval);
}
PJ_REGISTER_ENUM(ParticleShape, {{"Sphere", ParticleShape::Sphere},
                                 {"Hemisphere", ParticleShape::Hemisphere},
                                 {"Cone", ParticleShape::Cone},
                                 {"Box", ParticleShape::Box},
                                 {"Point", ParticleShape::Point}});
PJ_REGISTER_ENUM(ParticleSpace, {{"Local", ParticleSpace::Local}, {"World", ParticleSpace::World}});
PJ_REGISTER_ENUM(ParticleStopAction, {{"None", ParticleStopAction::None},
                                      {"Disable", ParticleStopAction::Disable},
                                      {"Destroy", ParticleStopAction::Destroy}});
// Only settings are registered; the running state, such as the clock and the living particles, is
// not among the fields.
PJ_REGISTER(ParticleSystem, void) {
    t.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startRotation", &ParticleSystem::startRotation)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("drag", &ParticleSystem::drag)
        .Field("simulationSpace", &ParticleSystem::simulationSpace)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("stopAction", &ParticleSystem::stopAction)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("shapeType", &ParticleSystem::shapeType)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("colorOverLifetimeEnabled", &ParticleSystem::colorOverLifetimeEnabled)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("texture", &ParticleSystem::texture)
        .Field("additive", &ParticleSystem::additive);
}

// ---- gradient ----------------------------------------------------------------------------

namespace {
// Linear interpolation between neighbouring keys, which must be in ascending time. Before the
// first and after the last key the end values hold. With values 0 at time 0.2 and 1 at time 0.6, t
// = 0.3 gives 0.25. A span of next to nothing takes the later key instead of dividing by it.
template <class K, class V, class Get>
V Sample(const std::vector<K>& keys, float t, V fallback, Get get) {
    if (keys.empty()) return fallback;
    if (t <= keys.front().time) return get(keys.front());
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const K &a = keys[i - 1], &b = keys[i];
            float span = b.time - a.time;
            float f = span > 1e-6f ? (t - a.time) / span : 1.0f;
            return get(a) + (get(b) - get(a)) * f;
        }
    return get(keys.back());
}
}  // namespace

// Missing keys count as white and as alpha 1, so an empty gradient leaves a colour it is
// multiplied with unchanged.
glm::vec4 Gradient::Evaluate(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    glm::vec3 c =
        Sample(colorKeys, t, glm::vec3(1.0f), [](const GradientColorKey& k) { return k.color; });
    float a = Sample(alphaKeys, t, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
    return {c, a};
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    // Stable, because two keys at the same time form a hard step and their given order decides
    // which value comes first.
    std::stable_sort(colors.begin(), colors.end(), byTime);
    std::stable_sort(alphas.begin(), alphas.end(), byTime);
    colorKeys = std::move(colors);
    alphaKeys = std::move(alphas);
}

// ---- particle system ---------------------------------------------------------------------

ParticleSystem::ParticleSystem() {
    static std::atomic<uint64_t> counter{0x9E3779B97F4A7C15ull};
    // Each system starts from a different state, as the counter moves on with each construction.
    // The sequence depends only on how many systems were made before, not on a clock.
    rng_ = counter.fetch_add(0x632BE59BD9B4E019ull);
    EnableTicks(kTickUpdate);
}

float ParticleSystem::Rand01() {
    // splitmix64: each system has its own stream, so effects never shift the game's draws.
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to 1.
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() {
    RenderWorld::Join(RenderWorld::Of(scene()).particles, this);
}
void ParticleSystem::OnDisable() {
    RenderWorld::Leave(RenderWorld::Of(scene()).particles, this);
}

// Restarts the cycle but keeps particles that are still alive. Clearing `ended_` lets the stop
// action run again for this playback.
void ParticleSystem::Play() {
    playing_ = true;
    ended_ = false;
    time_ = 0.0f;
    emitCarry_ = 0.0f;
    burstDone_.assign(bursts.size(), 0);
    // Room for the cycle's particles at once, instead of growing while they are emitted.
    const size_t want = CycleParticles();
    if (particles_.capacity() < want) particles_.reserve(want);
}

// Estimates how many particles can be alive together: the rate over the longest lifetime, one
// spare, and all bursts, capped by maxParticles. A rate of 10 with lifetimes up to 2 and one burst
// of 30 gives 51.
size_t ParticleSystem::CycleParticles() const {
    double expected = rateOverTime * std::max(startLifetime.x, startLifetime.y) + 1.0;
    for (const ParticleBurst& b : bursts)
        expected += static_cast<double>(std::max(b.count, 0)) * std::max(b.cycles, 1);
    return static_cast<size_t>(std::min(expected, static_cast<double>(std::max(maxParticles, 0))));
}

// Without `clear` the living particles play out, since Simulate keeps moving them while nothing
// new is emitted. The stop action waits for the last one.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

// Works without Play, as ageing and moving do not depend on `playing_`.
void ParticleSystem::Emit(int count) {
    Spawn(count);
}

void ParticleSystem::Spawn(int count) {
    auto lerp = [this](glm::vec2 r) { return r.x + (r.y - r.x) * Rand01(); };
    const glm::mat4& m = transform().localToWorld();
    glm::vec3 ls = transform().lossyScale();
    // One factor for sizes and world speeds, the mean of the axis scales: (1, 2, 3) gives 2.
    float scale = (std::abs(ls.x) + std::abs(ls.y) + std::abs(ls.z)) / 3.0f;
    bool world = simulationSpace == ParticleSpace::World;
    // At the limit further particles are dropped, not queued, and older ones are not replaced.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < std::max(maxParticles, 0);
         ++i) {
        glm::vec3 dir;
        // Redraws until the point lies inside the unit ball, since normalising points of the whole
        // cube would favour its corners. Points near the centre are refused because they have no
        // reliable direction.
        do {
            dir = glm::vec3(Rand01(), Rand01(), Rand01()) * 2.0f - 1.0f;
        } while (glm::dot(dir, dir) > 1.0f || glm::dot(dir, dir) < 1e-6f);
        dir = glm::normalize(dir);
        glm::vec3 pos(0.0f);
        switch (shapeType) {
            case ParticleShape::Sphere:
                // The cube root spreads particles evenly over the volume: an eighth of the draws
                // falls within half the radius, just as an eighth of the volume does.
                pos = dir * shapeRadius * std::cbrt(Rand01());
                break;
            case ParticleShape::Hemisphere:
                dir.y = std::abs(dir.y);
                pos = dir * shapeRadius * std::cbrt(Rand01());
                break;
            case ParticleShape::Cone: {
                float a = 2 * glm::pi<float>() * Rand01();
                // The square root does the same for a disc's area, where a quarter lies within
                // half the radius.
                float r = shapeRadius * std::sqrt(Rand01());
                pos = glm::vec3(r * std::cos(a), 0, r * std::sin(a));
                float spread = glm::radians(std::clamp(shapeAngle, 0.0f, 89.0f));
                // The tilt grows with the distance from the axis. At 30 degrees a particle in the
                // centre goes straight up, one halfway out leans 15 and one on the rim 30. With no
                // radius the tilt is drawn at random instead.
                float tilt = spread * (shapeRadius > 0 ? r / shapeRadius : Rand01());
                dir = glm::vec3(std::sin(tilt) * std::cos(a), std::cos(tilt),
                                std::sin(tilt) * std::sin(a));
                break;
            }
            case ParticleShape::Box:
                pos = (glm::vec3(Rand01(), Rand01(), Rand01()) * 2.0f - 1.0f) * shapeRadius;
                dir = glm::vec3(0, 1, 0);
                break;
            case ParticleShape::Point:
                break;
        }
        Particle p;
        float speed = lerp(startSpeed) * scale;
        if (world) {
            p.position = glm::vec3(m * glm::vec4(pos, 1.0f));
            // Normalising removes the matrix's scale from the direction, so scale enters only
            // once, through `speed`.
            p.velocity = glm::normalize(glm::vec3(m * glm::vec4(dir, 0.0f))) * speed;
        } else {
            p.position = pos;
            p.velocity = dir * lerp(startSpeed);
        }
        p.color = startColor;
        p.size = lerp(startSize) * scale;
        p.rotation = lerp(startRotation);
        p.age = 0.0f;
        // Kept above zero because colour and size divide by it.
        p.lifetime = std::max(lerp(startLifetime), 1e-3f);
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt < 0) dt = 0;
    // Age, move and retire the living.
    glm::vec3 gravity(0.0f, -9.81f * gravityModifier, 0.0f);
    if (simulationSpace == ParticleSpace::Local)
        gravity = glm::vec3(transform().worldToLocal() * glm::vec4(gravity, 0.0f));
    // Stops at 0 so that a long step cannot reverse the motion: drag 2 keeps 0.8 of the velocity
    // at dt = 0.1 and nothing at dt = 1.
    float keep = std::max(0.0f, 1.0f - drag * dt);
    size_t w = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
        // Survivors move down over the retired ones in the same array. w never passes i, so
        // nothing unread is overwritten and the order stays.
        particles_[w++] = p;
    }
    particles_.resize(w);

    // Emit.
    if (playing_) {
        time_ += dt;
        if (rateOverTime > 0) {
            emitCarry_ += rateOverTime * dt;
            int n = static_cast<int>(emitCarry_);
            // The fraction is carried over so that low rates are not lost to rounding. At 10 per
            // second and dt = 0.25 the first step emits 2 and keeps 0.5, and the next reaches 3.
            emitCarry_ -= static_cast<float>(n);
            Spawn(n);
        }
        if (burstDone_.size() != bursts.size())
            burstDone_.resize(bursts.size(), 0);  // edited while playing
        for (size_t b = 0; b < bursts.size(); ++b) {
            const ParticleBurst& burst = bursts[b];
            // A loop, not a single test, so a long step catches up on several cycles. Time 0.5,
            // interval 0.2 and 3 cycles fire at 0.5, 0.7 and 0.9; a count of cycles below 1 still
            // fires once.
            while (burstDone_[b] < std::max(burst.cycles, 1)) {
                float at = burst.time + static_cast<float>(burstDone_[b]) * burst.interval;
                if (at > time_) break;
                Spawn(burst.count);
                ++burstDone_[b];
            }
        }
        if (time_ >= duration) {
            if (loop && duration > 0) {
                // Keeps the overshoot so looping does not drift: 1.05 in a cycle of 1 goes on at
                // 0.05. The duration test above keeps fmod from dividing by zero.
                time_ = std::fmod(time_, duration);
                burstDone_.assign(bursts.size(), 0);
            } else {
                playing_ = false;
            }
        }
    }

    // The effect ends only when emission has stopped and the last particle is gone. `ended_` is
    // set before acting, so the action runs once until Play clears it.
    if (!playing_ && particles_.empty() && !ended_) {
        ended_ = true;
        if (stopAction == ParticleStopAction::Destroy)
            scene().Destroy(&object());
        else if (stopAction == ParticleStopAction::Disable)
            object().SetActive(false);
    }
}

void ParticleSystem::Update() {
    Simulate(Time::deltaTime());
}

glm::vec4 ParticleSystem::ParticleColor(const Particle& p) const {
    if (!colorOverLifetimeEnabled) return p.color;
    // Multiplied per component, alpha included, so the gradient tints the start colour.
    return p.color * colorOverLifetime.Evaluate(p.age / p.lifetime);
}

float ParticleSystem::ParticleSize(const Particle& p) const {
    if (sizeOverLifetime.empty()) return p.size;
    if (sizeOverLifetime.size() == 1) return p.size * sizeOverLifetime[0];
    // The values are spaced evenly over the lifetime. For {0, 1, 0} at a quarter of the life, t is
    // 0.5 and the factor is 0.5.
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f) *
              static_cast<float>(sizeOverLifetime.size() - 1);
    // Keeps i + 1 inside the list when t reaches the last value. The subtraction cannot wrap, as
    // sizes 0 and 1 have returned above.
    size_t i = std::min(static_cast<size_t>(t), sizeOverLifetime.size() - 2);
    float f = t - static_cast<float>(i);
    return p.size * (sizeOverLifetime[i] + (sizeOverLifetime[i + 1] - sizeOverLifetime[i]) * f);
}

Bounds ParticleSystem::worldBounds() const {
    if (particles_.empty()) return {transform().position(), glm::vec3(0.0f)};
    glm::vec3 lo(1e30f), hi(-1e30f);
    float big = 0;
    bool world = simulationSpace == ParticleSpace::World;
    const glm::mat4& m = transform().localToWorld();
    for (const Particle& p : particles_) {
        // Local particles are brought to world space here; `p.size` needs no such step because
        // Spawn has already scaled it.
        glm::vec3 w = world ? p.position : glm::vec3(m * glm::vec4(p.position, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
        big = std::max(big, p.size);
    }
    return Bounds::FromMinMax(lo - glm::vec3(big), hi + glm::vec3(big));
}

}  // namespace engine
