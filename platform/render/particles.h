#pragma once
// Particle systems: emitters of short-lived camera-facing quads, for explosions, trails,
// smoke and stars. Simulated on the CPU with scaled time; drawn in one call per system.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/mesh.h"
#include "platform/render/texture.h"
#include "platform/scene/component.h"

namespace engine {

/// Colour of a gradient at a time (0..1).
struct GradientColorKey {
    glm::vec3 color{1.0f};
    float time = 0.0f;
};
/// Alpha of a gradient at a time (0..1).
struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;
};

/// Colour over a 0..1 span: colour keys and alpha keys, each blended linearly.
struct Gradient {
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;

    /// Colour at `t` (clamped to 0..1); white and opaque where there are no keys.
    glm::vec4 Evaluate(float t) const;
    /// Replaces the keys (sorted by time).
    void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
};

/// Particles emitted at once at `time` seconds into the cycle, repeated `cycles` times.
struct ParticleBurst {
    float time = 0.0f;
    int count = 10;
    int cycles = 1;
    float interval = 0.1f;
};

/// Where new particles start and which way they fly.
enum class ParticleShape { Sphere, Hemisphere, Cone, Box, Point };
enum class ParticleSpace { Local, World };
/// What a system does once it has stopped and its last particle died.
enum class ParticleStopAction { None, Disable, Destroy };

/// Emitter of particles with the usual modules; ends (and by default removes) itself.
class ParticleSystem : public Component {
  public:
    // Main module.
    float duration = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    /// Ranges are (min, max); each particle draws a value between them.
    glm::vec2 startLifetime{1.0f, 1.0f};
    glm::vec2 startSpeed{2.0f, 2.0f};
    glm::vec2 startSize{0.5f, 0.5f};
    /// Start rotation in degrees.
    glm::vec2 startRotation{0.0f, 0.0f};
    glm::vec4 startColor{1.0f};
    /// Multiplies the world gravity (0, -9.81, 0).
    float gravityModifier = 0.0f;
    /// Speed lost per second, as a fraction.
    float drag = 0.0f;
    ParticleSpace simulationSpace = ParticleSpace::World;
    int maxParticles = 500;
    ParticleStopAction stopAction = ParticleStopAction::Destroy;
    // Emission.
    float rateOverTime = 0.0f;
    std::vector<ParticleBurst> bursts;
    // Shape.
    ParticleShape shapeType = ParticleShape::Sphere;
    float shapeRadius = 0.5f;
    /// Opening of the cone, in degrees from its axis (the object's up).
    float shapeAngle = 25.0f;
    // Over lifetime.
    bool colorOverLifetimeEnabled = false;
    Gradient colorOverLifetime;
    /// Size multiplier over the particle's life, sampled evenly from birth to death.
    std::vector<float> sizeOverLifetime;
    // Look.
    std::shared_ptr<Texture> texture;  ///< none: a soft round dot
    bool additive = false;

    /// One live particle (world or local position by the simulation space).
    struct Particle {
        glm::vec3 position;
        glm::vec3 velocity;
        glm::vec4 color;
        float size;
        float rotation;
        float age;
        float lifetime;
    };

    /// Starts a cycle from its beginning (bursts again).
    void Play();
    /// The most particles one cycle shows at once (its bursts and what its rate keeps alive,
    /// within maxParticles): the room Play makes.
    size_t CycleParticles() const;
    /// Stops emitting; live particles run out unless `clear`.
    void Stop(bool clear = false);
    /// Removes the live particles.
    void Clear() { particles_.clear(); }
    /// Emits `count` particles now.
    void Emit(int count);
    /// Emitting (its cycle is running).
    bool isPlaying() const { return playing_; }
    /// Playing or still showing particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    /// The live particles.
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    /// Seconds into the current cycle.
    float time() const { return time_; }
    /// Advances the simulation by `dt` seconds (Update does this with the frame's delta).
    void Simulate(float dt);
    /// Colour of a particle now: start colour times the gradient at its age.
    glm::vec4 ParticleColor(const Particle& p) const;
    /// Size of a particle now: start size times the size-over-life curve.
    float ParticleSize(const Particle& p) const;
    /// World box around the live particles.
    Bounds worldBounds() const;

    ParticleSystem();
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Spawn(int count);
    float Rand01();
    std::vector<Particle> particles_;
    std::vector<int> burstDone_;
    float time_ = 0.0f;
    float emitCarry_ = 0.0f;
    bool playing_ = false;
    bool ended_ = false;
    uint64_t rng_ = 0;
};

}  // namespace engine
