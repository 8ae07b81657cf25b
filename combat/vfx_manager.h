#pragma once
// The effects catalogue: effect templates, images, colours and materials by name, and the
// operations that place an effect (parent, lifetime, side, recolouring).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/assets/template.h"
#include "platform/render/particles.h"

namespace engine {
class Material;
class ParticleSystem;
class Sprite;
}  // namespace engine

namespace popjoust {

/// What the recolour rules read and write on a particle emitter; emitter components
/// implement it.
class ParticleColors {
  public:
    virtual ~ParticleColors() = default;
    virtual glm::vec4 startColor() const = 0;
    virtual void SetStartColor(const glm::vec4& c) = 0;
    virtual engine::Gradient colorOverLifetime() const = 0;
    virtual void SetColorOverLifetime(const engine::Gradient& g) = 0;
};

/// The recolour view of an engine particle system: its start colour and its
/// colour-over-lifetime gradient.
class ParticleSystemColors : public ParticleColors {
  public:
    /// Views `system`, which must outlive this view.
    explicit ParticleSystemColors(engine::ParticleSystem& system) : _system(system) {}
    glm::vec4 startColor() const override;
    void SetStartColor(const glm::vec4& c) override;
    engine::Gradient colorOverLifetime() const override;
    void SetColorOverLifetime(const engine::Gradient& g) override;

  private:
    engine::ParticleSystem& _system;
};

class VfxManager;

/// Removes its effect `lifetime` seconds after it starts (effects end by themselves); an
/// effect the catalogue keeps for reuse goes back to it instead.
class VfxAutoDestroy : public NovraBehaviour {
  public:
    float lifetime = 1.0f;
    void Start() override;

    /// The catalogue that takes the effect back at its end (none: it is destroyed).
    engine::Ref<VfxManager> _pool;
};

/// Effect template by name.
struct Dictionary {
    std::string name;
    std::shared_ptr<engine::TemplateAsset> template_;
};
/// Image by name.
struct SpriteDictionary {
    std::string name;
    std::shared_ptr<engine::Sprite> sprite;
};
/// Colour by name.
struct ColorDictionary {
    std::string name;
    glm::vec4 color{1.0f};
};
/// Material by name.
struct SkinDictionary {
    std::string name;
    std::shared_ptr<engine::Material> mat;
};

class VfxManager : public NovraBehaviour {
  public:
    using Template = std::shared_ptr<engine::TemplateAsset>;

    /// Designer tables, set in the scene and never changed by code.
    std::vector<Dictionary> templates;
    /// Images by name.
    std::vector<SpriteDictionary> sprites;
    std::vector<ColorDictionary> colors;
    /// Materials by name.
    std::vector<SkinDictionary> skins;

    /// First entry with exactly this name; a missing name is logged once and gives none.
    Template GetTemplate(const std::string& name);
    std::shared_ptr<engine::Sprite> GetSprite(const std::string& name);
    /// A missing colour gives white.
    glm::vec4 GetColor(const std::string& name);
    std::shared_ptr<engine::Material> GetSkin(const std::string& name);

    /// Under the trash node.
    engine::SceneObject* PlayVfx(const Template& t, glm::vec3 position, glm::quat rotation,
                                 float size);
    /// Under the trash node, with the side of its GroundShatter set.
    engine::SceneObject* PlayVFXShatter(const Template& t, glm::vec3 position, glm::quat rotation,
                                        float size, bool isPlayer);
    engine::SceneObject* PlayVfxCustomParent(const Template& t, glm::vec3 position,
                                             glm::quat rotation, engine::SceneObject* parent,
                                             float size);
    /// Destroyed `cooldown` seconds later.
    engine::SceneObject* PlayVfxCooldown(const Template& t, glm::vec3 position, glm::quat rotation,
                                         engine::SceneObject* parent, float size, float cooldown);
    /// Side set; `cooldown` seconds later it shrinks to nothing in 0.3 s, then is destroyed.
    engine::SceneObject* PlayVfxSpinnerRush(const Template& t, glm::vec3 position,
                                            glm::quat rotation, engine::SceneObject* parent,
                                            float size, float cooldown, bool isPlayer);
    /// Under the level node at local (0, 0, 50); the size is ignored.
    engine::SceneObject* SpwanDecor(const Template& t, glm::vec3 position, glm::quat rotation,
                                    float size);
    engine::SceneObject* GetNPlayVfx(const std::string& name, glm::vec3 position,
                                     glm::quat rotation, float size);
    engine::SceneObject* GetNPlayVfxCustomParent(const std::string& name, glm::vec3 position,
                                                 glm::quat rotation, engine::SceneObject* parent,
                                                 float size);
    void GetNPlayVfxCustomParentWithColor(const std::string& name, glm::vec3 position,
                                          glm::quat rotation, engine::SceneObject* parent,
                                          glm::vec4 color, float size);
    /// Every emitter of the new effect takes the colour's red, green and blue as start colour.
    void PlayVfxWithColor(const Template& t, glm::vec3 position, glm::quat rotation, float size,
                          glm::vec4 color, engine::SceneObject* parent);
    /// The same, returning the new effect.
    engine::SceneObject* PlayVfxWithColorGM(const Template& t, glm::vec3 position,
                                            glm::quat rotation, float size, glm::vec4 color,
                                            engine::SceneObject* parent);
    /// Start colour (unless white) and every colour key of the gradient, on every emitter.
    static void SetColorAll(engine::SceneObject* effect, glm::vec4 color);
    /// Start colour only, keeping its alpha.
    static void SetColorMain(ParticleColors* emitter, glm::vec4 color);

    /// Seconds a spinner-rush effect takes to shrink away.
    static constexpr float SHRINK_TIME = 0.3f;

    /// Takes back a finished effect made from a kept template: it waits, inactive, for the
    /// next play of that template. Anything else is destroyed.
    void Recycle(engine::SceneObject* effect);
    /// Takes back the kept effects playing under `root` (a level about to be destroyed).
    void RecycleUnder(engine::SceneObject* root);
    /// Effects kept for reuse: waiting ones and ones playing now.
    size_t PooledCount() const { return _pool.size(); }
    /// Builds kept instances of the named effect, waiting and inactive, until `count` are
    /// kept: that many can then play at once without one being built in the frame. Only
    /// effects that can be kept; returns how many of it are kept.
    size_t Reserve(const std::string& name, size_t count);

  private:
    /// Placement of one node of an effect as built.
    struct NodeRest {
        engine::Ref<engine::SceneObject> node;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
    };
    /// Colours of one emitter as built (the recolour operations change them).
    struct EmitterRest {
        engine::Ref<engine::ParticleSystem> system;
        glm::vec4 startColor;
        std::vector<engine::GradientColorKey> colorKeys;
        std::vector<engine::GradientAlphaKey> alphaKeys;
    };
    /// An effect kept for reuse and what it is put back to before each play.
    struct Pooled {
        const engine::TemplateAsset* source = nullptr;
        engine::Ref<engine::SceneObject> root;
        bool playing = false;
        std::vector<NodeRest> nodes;
        std::vector<EmitterRest> emitters;
    };

    /// `pooled`: the effect may come from (and go back to) the kept instances, when its
    /// template ends itself and plays no part in the game (no collider).
    engine::SceneObject* Spawn(const Template& t, glm::vec3 position, glm::quat rotation,
                               engine::SceneObject* parent, float size, bool scaled = true,
                               bool pooled = true);
    bool Poolable(const engine::TemplateAsset& t, engine::SceneObject* built);
    engine::SceneObject* Reuse(const engine::TemplateAsset& t, engine::SceneObject* parent);
    void Keep(const engine::TemplateAsset& t, engine::SceneObject* built);
    engine::SceneObject* PoolRoot();
    size_t KeptOf(const engine::TemplateAsset& t) const;
    engine::SceneObject* Trash() const;
    static void SetSide(engine::SceneObject* effect, bool isPlayer);
    void Missing(const char* table, const std::string& name);
    engine::Routine Shrink(engine::Ref<engine::SceneObject> effect, float cooldown, float size);
    std::set<std::string> _reported;
    std::vector<std::unique_ptr<Pooled>> _pool;
    std::vector<std::pair<const engine::TemplateAsset*, bool>> _poolable;
    engine::Ref<engine::SceneObject> _poolRoot;
    std::vector<engine::ParticleSystem*> _systems;  // scratch of Keep
};

/// A look-at bench for effects: replays one-shot effects on a grid every `period` seconds and
/// carries lasting ones (trails) round a circle, all from a catalogue.
class VfxShowcase : public NovraBehaviour {
  public:
    engine::Ref<VfxManager> catalogue;
    /// One-shot effects, laid out in rows of `columns`, `spacing` apart, centred on this object.
    std::vector<std::string> effects;
    /// Lasting effects, each on its own carrier round the circle.
    std::vector<std::string> trails;
    int columns = 3;
    float spacing = 4.0f;
    float period = 2.5f;
    /// Circle of the trail carriers, centred `trailCenter` from this object.
    glm::vec3 trailCenter{0.0f};
    float trailRadius = 2.5f;
    /// Degrees per second round the circle.
    float trailSpeed = 120.0f;

    void Start() override;
    void Update() override;

  private:
    void PlayAll();
    std::vector<engine::Ref<engine::SceneObject>> _carriers;
    float _angle = 0;
};

}  // namespace popjoust
