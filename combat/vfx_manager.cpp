/*
 * Looks up effects, sprites, colours and skins by name, and plays effects, reusing finished ones
 * where it can. The play methods that create an effect end in Spawn, which asks Reuse for an idle
 * instance and otherwise builds one, handing it to Keep if Poolable allows. VfxAutoDestroy gives a
 * kept effect back through Recycle, which parks it under an inactive root until the next play.
 * Effects with a cooldown and decor bypass the pool. VfxShowcase drives the same methods to
 * display a list of effects in a grid and trails on a circle.
 */
#include "combat/vfx_manager.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "combat/ground_shatter.h"
#include "core/game.h"
#include "core/map.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/physics/physics.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/sprite.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"

namespace popjoust {

PJ_REGISTER(Dictionary, void) {
    // The member has a trailing underscore because `template` is a C++ keyword; the registered
    // name does not need it.
    t.Field("name", &Dictionary::name).Field("template", &Dictionary::template_);
}
PJ_REGISTER(SpriteDictionary, void) {
    t.Field("name", &SpriteDictionary::name).Field("sprite", &SpriteDictionary::sprite);
}
PJ_REGISTER(SkinDictionary, void) {
    t.Field("name", &SkinDictionary::name).Field("mat", &SkinDictionary::mat);
}
PJ_REGISTER(ColorDictionary, void) {
    t.Field("name", &ColorDictionary::name).Field("color", &ColorDictionary::color);
}
PJ_REGISTER(VfxAutoDestroy, NovraBehaviour) {
    t.Field("lifetime", &VfxAutoDestroy::lifetime);
}
PJ_REGISTER(VfxShowcase, NovraBehaviour) {
    t.Field("catalogue", &VfxShowcase::catalogue)
        .Field("effects", &VfxShowcase::effects)
        .Field("trails", &VfxShowcase::trails)
        .Field("columns", &VfxShowcase::columns)
        .Field("spacing", &VfxShowcase::spacing)
        .Field("period", &VfxShowcase::period)
        .Field("trailCenter", &VfxShowcase::trailCenter)
        .Field("trailRadius", &VfxShowcase::trailRadius)
        .Field("trailSpeed", &VfxShowcase::trailSpeed);
}
PJ_REGISTER(VfxManager, NovraBehaviour) {
    t.Field("templates", &VfxManager::templates)
        .Field("sprites", &VfxManager::sprites)
        .Field("colors", &VfxManager::colors)
        .Field("skins", &VfxManager::skins);
}

namespace {
// Searches from the front, so the first of two entries with the same name wins. The pointer refers
// into the table and is good only until the table changes.
template <class Entry>
const Entry* Find(const std::vector<Entry>& table, const std::string& name) {
    for (const Entry& e : table)
        if (e.name == name) return &e;
    return nullptr;
}

// Every live emitter under an object: components that speak ParticleColors themselves,
// and engine particle systems through a view kept in `views`.
struct EmitterList {
    std::vector<ParticleColors*> all;
    // A deque, because `all` holds pointers to these views: adding at the end of a deque leaves
    // earlier elements in place, where a vector could move them.
    std::deque<ParticleSystemColors> views;
};

// Walks the whole subtree, inactive objects included. The pointers in `out` last only as long as
// the list and the emitters do, so callers use them at once.
void Collect(engine::SceneObject* o, EmitterList& out) {
    if (!o) return;
    for (engine::Component* c : o->components()) {
        if (!c->IsAlive()) continue;
        if (auto* p = engine::ComponentCast<ParticleColors>(c))
            out.all.push_back(p);
        else if (auto* ps = engine::ComponentCast<engine::ParticleSystem>(c))
            out.all.push_back(&out.views.emplace_back(*ps));
    }
    for (engine::SceneObject* ch : o->children())
        Collect(ch, out);
}

// Compares squared distance, so a colour within about 0.00001 of white passes. Alpha is ignored.
bool IsWhite(const glm::vec4& c) {
    glm::vec3 d = glm::vec3(c) - glm::vec3(1.0f);
    return glm::dot(d, d) < 1e-10f;
}
}  // namespace

glm::vec4 ParticleSystemColors::startColor() const {
    return _system.startColor;
}

void ParticleSystemColors::SetStartColor(const glm::vec4& c) {
    _system.startColor = c;
}

engine::Gradient ParticleSystemColors::colorOverLifetime() const {
    return _system.colorOverLifetime;
}

void ParticleSystemColors::SetColorOverLifetime(const engine::Gradient& g) {
    _system.colorOverLifetime.SetKeys(g.colorKeys, g.alphaKeys);
}

void VfxAutoDestroy::Start() {
    // The call is this component's own routine: it ends with it, so `this` is safe to keep.
    InvokeCallback(lifetime, [this] {
        // Keep sets _pool on the instances it takes in. For all others the reference is empty, and
        // the effect is destroyed when its time is up.
        if (VfxManager* m = _pool.Alive())
            m->Recycle(&object());
        else
            engine::Destroy(&object());
    });
}

void VfxManager::Missing(const char* table, const std::string& name) {
    // insert tells whether the pair of table and name is new, so a name asked for every frame is
    // logged once.
    if (_reported.insert(std::string(table) + "/" + name).second)
        engine::log::Error("VfxManager: no {} named \"{}\"", table, name);
}

// An unknown name gives null, which Spawn accepts, so callers can pass the result straight on.
VfxManager::Template VfxManager::GetTemplate(const std::string& name) {
    if (auto* e = Find(templates, name)) return e->template_;
    Missing("effect", name);
    return nullptr;
}

std::shared_ptr<engine::Sprite> VfxManager::GetSprite(const std::string& name) {
    if (auto* e = Find(sprites, name)) return e->sprite;
    Missing("sprite", name);
    return nullptr;
}

glm::vec4 VfxManager::GetColor(const std::string& name) {
    if (auto* e = Find(colors, name)) return e->color;
    Missing("colour", name);
    // White stands in for a colour that is not in the table.
    return glm::vec4(1.0f);
}

std::shared_ptr<engine::Material> VfxManager::GetSkin(const std::string& name) {
    if (auto* e = Find(skins, name)) return e->mat;
    Missing("material", name);
    return nullptr;
}

// The parent for effects that belong to nobody. Without a game or its trash object this is null,
// and the effect is created with no parent.
engine::SceneObject* VfxManager::Trash() const {
    Game* g = game();
    return g && g->trash ? g->trash.Alive() : nullptr;
}

// The one place where effects come to life. With `scaled` false the template's own scale stays,
// and with `pooled` false the instance is neither taken from the pool nor kept, so its caller may
// destroy it.
engine::SceneObject* VfxManager::Spawn(const Template& t, glm::vec3 position, glm::quat rotation,
                                       engine::SceneObject* parent, float size, bool scaled,
                                       bool pooled) {
    if (!t) return nullptr;  // a missing name was reported by the lookup
    // A kept instance is placed while still inactive, so it wakes where the effect is.
    if (engine::SceneObject* o = pooled ? Reuse(*t, parent) : nullptr) {
        o->transform().SetPositionAndRotation(position, rotation);
        if (scaled) o->transform().SetLocalScale(glm::vec3(size));
        o->SetActive(true);
        return o;
    }
    engine::Scene& s = scene();
    // Placed before it wakes, so its components start where the effect is.
    s.BeginBuild();
    engine::SceneObject* o = engine::Instantiate(*t, parent);
    if (o) {
        o->transform().SetPositionAndRotation(position, rotation);
        if (scaled) o->transform().SetLocalScale(glm::vec3(size));
    }
    s.EndBuild(o);
    // `pooled` is tested first, so an instance that its caller will destroy does not enter the
    // pool.
    if (o && pooled && Poolable(*t, o)) Keep(*t, o);
    return o;
}

// Judged on the first built instance and remembered by the template's address, so later plays skip
// the search through the components.
bool VfxManager::Poolable(const engine::TemplateAsset& t, engine::SceneObject* built) {
    for (const auto& [source, poolable] : _poolable)
        if (source == &t) return poolable;
    // Only effects that end themselves are kept; a collider takes part in the fight, and its
    // contacts must come and go exactly as a new effect's would.
    bool poolable = built->GetComponent<VfxAutoDestroy>() &&
                    !built->GetComponentInChildren<engine::Collider>(true);
    _poolable.emplace_back(&t, poolable);
    return poolable;
}

// Records the state as built, so it must run before anyone tints or moves the parts. The root must
// carry a VfxAutoDestroy, which Poolable has checked, because it is used below without a test.
void VfxManager::Keep(const engine::TemplateAsset& t, engine::SceneObject* built) {
    auto p = std::make_unique<Pooled>();
    p->source = &t;
    p->root = built;
    p->playing = true;
    std::vector<engine::SceneObject*> stack{built};
    while (!stack.empty()) {
        engine::SceneObject* o = stack.back();
        stack.pop_back();
        // The root is left out because each play places and sizes it anew; only the nodes below it
        // need their rest pose back.
        if (o != built) {
            const engine::Transform& tr = o->transform();
            p->nodes.push_back({o, tr.localPosition(), tr.localRotation(), tr.localScale()});
        }
        for (engine::SceneObject* ch : o->children())
            stack.push_back(ch);
    }
    // A scratch list shared with Reserve, emptied before each use so that another effect's systems
    // are not recorded here.
    _systems.clear();
    built->GetComponentsInChildren(_systems, true);
    for (engine::ParticleSystem* ps : _systems)
        p->emitters.push_back(
            {ps, ps->startColor, ps->colorOverLifetime.colorKeys, ps->colorOverLifetime.alphaKeys});
    built->GetComponent<VfxAutoDestroy>()->_pool = this;
    _pool.push_back(std::move(p));
}

// Finds an idle instance of the same template and resets it, or returns null so that Spawn builds
// a new one. The instance comes back still inactive; Spawn places and then activates it.
engine::SceneObject* VfxManager::Reuse(const engine::TemplateAsset& t,
                                       engine::SceneObject* parent) {
    // Kept effects can be destroyed along with their parent. Dropping those entries first means
    // that each root met in the loop below is alive.
    std::erase_if(_pool, [](const std::unique_ptr<Pooled>& p) { return !p->root; });
    for (const std::unique_ptr<Pooled>& p : _pool) {
        if (p->source != &t || p->playing) continue;
        engine::SceneObject* o = p->root.Alive();
        // An object cannot be hung below its own descendant, so such an instance is passed over.
        if (parent && o->IsAncestorOf(parent)) continue;
        p->playing = true;
        // Back to the state it was built in: its nodes' placement, its emitters' colours,
        // no particle left, every cycle from its start.
        for (NodeRest& n : p->nodes)
            if (engine::SceneObject* x = n.node.Alive()) {
                x->transform().SetLocalPosition(n.position);
                x->transform().SetLocalRotation(n.rotation);
                x->transform().SetLocalScale(n.scale);
            }
        for (EmitterRest& e : p->emitters)
            if (engine::ParticleSystem* ps = e.system.Alive()) {
                ps->Clear();
                // Undoes the tints of the previous play, which SetColorMain and SetColorAll write
                // straight into the system.
                ps->startColor = e.startColor;
                ps->colorOverLifetime.colorKeys = e.colorKeys;
                ps->colorOverLifetime.alphaKeys = e.alphaKeys;
                if (ps->playOnAwake)
                    ps->Play();
                else
                    ps->Stop(true);
            }
        // Comes before the SetActive in Spawn, since it concerns what happens at the next enable.
        scene().RestartOnEnable(o);
        o->SetParent(parent, false);
        return o;
    }
    return nullptr;
}

size_t VfxManager::KeptOf(const engine::TemplateAsset& t) const {
    size_t n = 0;
    // Counts playing and idle instances alike, but not those whose object is gone.
    for (const std::unique_ptr<Pooled>& p : _pool)
        n += p->source == &t && p->root;
    return n;
}

// Tops the pool up to `count` and returns how many instances exist: with 1 kept and 4 asked for,
// it builds 3. An unknown name or an effect that cannot be pooled gives 0.
size_t VfxManager::Reserve(const std::string& name, size_t count) {
    Template t = GetTemplate(name);
    if (!t) return 0;
    size_t kept = KeptOf(*t);
    while (kept < count) {
        // Built under the inactive pool root, so the instance is not active in the scene while it
        // is being prepared.
        engine::SceneObject* o = engine::Instantiate(*t, PoolRoot());
        if (!o) break;
        if (!Poolable(*t, o)) {
            engine::Destroy(o);
            break;
        }
        // Inactive itself, as a played one waits: a play places it before it wakes.
        o->SetActive(false);
        Keep(*t, o);
        // Keep marks an instance as playing, which suits Spawn. This one is idle, and Reuse would
        // pass over it without this line.
        _pool.back()->playing = false;
        // Room for a cycle's particles now rather than at its first play.
        _systems.clear();
        o->GetComponentsInChildren(_systems, true);
        for (engine::ParticleSystem* ps : _systems) {
            ps->Play();
            ps->Stop(true);
        }
        ++kept;
    }
    return kept;
}

// Made on first use, and made again if the earlier root has been destroyed.
engine::SceneObject* VfxManager::PoolRoot() {
    if (engine::SceneObject* r = _poolRoot.Alive()) return r;
    engine::SceneObject* r = scene().CreateObject("Pool", &object());
    r->SetActive(false);
    _poolRoot = r;
    return r;
}

// Takes back the playing kept effects below `root`, for example before `root` is destroyed, which
// would take them with it. Effects outside the pool are left alone.
void VfxManager::RecycleUnder(engine::SceneObject* root) {
    if (!root) return;
    // By index: a component's OnDisable may play another effect, which may tidy the list.
    for (size_t i = 0; i < _pool.size(); ++i)
        if (engine::SceneObject* o = _pool[i]->playing ? _pool[i]->root.Alive() : nullptr)
            if (root->IsAncestorOf(o)) Recycle(o);
}

void VfxManager::Recycle(engine::SceneObject* effect) {
    if (!effect) return;
    for (const std::unique_ptr<Pooled>& p : _pool)
        if (p->root.Alive() == effect) {
            // An effect already given back is left as it is, so recycling twice does no harm.
            if (!p->playing) return;
            p->playing = false;
            // The entry `p` must not be used from here on: switching the effect off may run code
            // that plays another effect and so changes the list.
            effect->SetActive(false);
            effect->SetParent(PoolRoot(), false);
            return;
        }
    // Not one of the kept effects, so nobody could reuse it.
    engine::Destroy(effect);
}

// Tells the stun volume whose effect it is, so that it spares that side. A null effect is ignored,
// which lets callers pass on a failed Spawn.
void VfxManager::SetSide(engine::SceneObject* effect, bool isPlayer) {
    if (!effect) return;
    if (auto* g = effect->GetComponentInChildren<GroundShatter>(true))
        g->_isPlayer = isPlayer;
    else
        engine::log::Warn("VfxManager: effect {} has no GroundShatter", effect->name);
}

engine::SceneObject* VfxManager::PlayVfx(const Template& t, glm::vec3 position, glm::quat rotation,
                                         float size) {
    return Spawn(t, position, rotation, Trash(), size);
}

engine::SceneObject* VfxManager::PlayVFXShatter(const Template& t, glm::vec3 position,
                                                glm::quat rotation, float size, bool isPlayer) {
    engine::SceneObject* o = Spawn(t, position, rotation, Trash(), size);
    SetSide(o, isPlayer);
    return o;
}

engine::SceneObject* VfxManager::PlayVfxCustomParent(const Template& t, glm::vec3 position,
                                                     glm::quat rotation,
                                                     engine::SceneObject* parent, float size) {
    return Spawn(t, position, rotation, parent, size);
}

// Lasts for `cooldown` seconds whatever its template says. It stays out of the pool because the
// callback destroys it.
engine::SceneObject* VfxManager::PlayVfxCooldown(const Template& t, glm::vec3 position,
                                                 glm::quat rotation, engine::SceneObject* parent,
                                                 float size, float cooldown) {
    engine::SceneObject* o = Spawn(t, position, rotation, parent, size, true, false);
    if (!o) return nullptr;
    // The effect may go earlier, with its parent for instance, so the callback holds a reference
    // it can test rather than a plain pointer.
    engine::Ref<engine::SceneObject> effect(o);
    InvokeCallback(cooldown, [effect] {
        if (engine::SceneObject* e = effect.Alive()) engine::Destroy(e);
    });
    return o;
}

// Waits, then shrinks the effect to nothing and destroys it. The effect is looked up again after
// each wait because it may have gone in the meantime, which ends the routine.
engine::Routine VfxManager::Shrink(engine::Ref<engine::SceneObject> effect, float cooldown,
                                   float size) {
    co_await engine::Wait(cooldown);
    float t = 0;
    while (t < SHRINK_TIME) {
        engine::SceneObject* e = effect.Alive();
        if (!e) co_return;
        float k = t / SHRINK_TIME;
        // Fast at first, then slower: halfway through, k is 0.5 and eased is 0.75, so an effect of
        // size 2 is already down to 0.5.
        float eased = k * (2.0f - k);  // out-quad, the default easing
        e->transform().SetLocalScale(glm::vec3(size * (1.0f - eased)));
        co_await engine::NextFrame();
        t += engine::Time::deltaTime();
    }
    if (engine::SceneObject* e = effect.Alive()) {
        // The loop ends before reaching the full time, so the last step to zero is made here.
        e->transform().SetLocalScale(glm::vec3(0.0f));
        engine::Destroy(e);
    }
}

engine::SceneObject* VfxManager::PlayVfxSpinnerRush(const Template& t, glm::vec3 position,
                                                    glm::quat rotation, engine::SceneObject* parent,
                                                    float size, float cooldown, bool isPlayer) {
    // Not pooled, because Shrink destroys the instance at the end.
    engine::SceneObject* o = Spawn(t, position, rotation, parent, size, true, false);
    if (!o) return nullptr;
    SetSide(o, isPlayer);
    StartRoutine(Shrink(o, cooldown, size));
    return o;
}

// Hangs the decor under the level, or under nothing when there is no map, at the template's own
// scale. The size argument is ignored, and `position` holds only until the local position is set
// below.
engine::SceneObject* VfxManager::SpwanDecor(const Template& t, glm::vec3 position,
                                            glm::quat rotation, float) {
    Game* g = game();
    engine::SceneObject* level = g && g->map ? &g->map->object() : nullptr;
    engine::SceneObject* o = Spawn(t, position, rotation, level, 1.0f, false, false);
    if (o) o->transform().SetLocalPosition({0, 0, 50});
    return o;
}

engine::SceneObject* VfxManager::GetNPlayVfx(const std::string& name, glm::vec3 position,
                                             glm::quat rotation, float size) {
    return PlayVfx(GetTemplate(name), position, rotation, size);
}

engine::SceneObject* VfxManager::GetNPlayVfxCustomParent(const std::string& name,
                                                         glm::vec3 position, glm::quat rotation,
                                                         engine::SceneObject* parent, float size) {
    return PlayVfxCustomParent(GetTemplate(name), position, rotation, parent, size);
}

void VfxManager::GetNPlayVfxCustomParentWithColor(const std::string& name, glm::vec3 position,
                                                  glm::quat rotation, engine::SceneObject* parent,
                                                  glm::vec4 color, float size) {
    PlayVfxWithColor(GetTemplate(name), position, rotation, size, color, parent);
}

void VfxManager::PlayVfxWithColor(const Template& t, glm::vec3 position, glm::quat rotation,
                                  float size, glm::vec4 color, engine::SceneObject* parent) {
    PlayVfxWithColorGM(t, position, rotation, size, color, parent);
}

// Tints after the effect has been spawned. A reused instance had its recorded colours restored
// first, so the tint of an earlier play does not show through.
engine::SceneObject* VfxManager::PlayVfxWithColorGM(const Template& t, glm::vec3 position,
                                                    glm::quat rotation, float size, glm::vec4 color,
                                                    engine::SceneObject* parent) {
    engine::SceneObject* o = Spawn(t, position, rotation, parent, size);
    EmitterList emitters;
    Collect(o, emitters);
    for (ParticleColors* p : emitters.all)
        SetColorMain(p, color);
    return o;
}

// Replaces the colour but keeps the emitter's own alpha, so a faint effect stays faint.
void VfxManager::SetColorMain(ParticleColors* emitter, glm::vec4 color) {
    if (!emitter) return;
    float alpha = emitter->startColor().a;
    emitter->SetStartColor(glm::vec4(glm::vec3(color), alpha));
}

// Recolours the gradients as well as the start colours. A white start colour stays white, and
// alpha is kept throughout. All colour keys get the same colour, so a change of hue over a
// particle's life is lost.
void VfxManager::SetColorAll(engine::SceneObject* effect, glm::vec4 color) {
    EmitterList emitters;
    Collect(effect, emitters);
    for (ParticleColors* p : emitters.all) {
        glm::vec4 c = p->startColor();
        if (!IsWhite(c)) p->SetStartColor(glm::vec4(glm::vec3(color), c.a));
        engine::Gradient g = p->colorOverLifetime();
        for (engine::GradientColorKey& k : g.colorKeys)
            k.color = glm::vec3(color);
        p->SetColorOverLifetime(g);
    }
}

void VfxShowcase::Start() {
    EnableTicks(engine::kTickUpdate);
    VfxManager* vfx = catalogue.Alive();
    if (!vfx) {
        engine::log::Error("VfxShowcase: no catalogue");
        return;
    }
    for (size_t i = 0; i < trails.size(); ++i) {
        // Each trail gets a carrier object of its own, which Update moves; the effect follows as
        // its child.
        engine::SceneObject* carrier = scene().CreateObject("Carrier " + trails[i], &object());
        _carriers.emplace_back(carrier);
        vfx->GetNPlayVfxCustomParent(trails[i], carrier->transform().position(),
                                     carrier->transform().rotation(), carrier, 1.0f);
    }
    Update();  // carriers on the circle before the first trail particle
    // The first round comes without delay. The lower limit of 0.1 keeps a zero or negative period
    // from repeating without pause.
    InvokeCallbackRepeating(0.0f, std::max(period, 0.1f), [this] { PlayAll(); });
}

void VfxShowcase::PlayAll() {
    VfxManager* vfx = catalogue.Alive();
    if (!vfx) return;
    // At least one column, since the count is used as a divisor below.
    int cols = std::max(columns, 1);
    // Rounds up: 7 effects in 3 columns need 3 rows.
    int rows = (static_cast<int>(effects.size()) + cols - 1) / cols;
    glm::vec3 origin = transform().position();
    for (size_t i = 0; i < effects.size(); ++i) {
        int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
        // Centres the grid on this object: 3 columns with a spacing of 2 stand at -2, 0 and 2.
        glm::vec3 at = origin + glm::vec3((static_cast<float>(c) - (cols - 1) * 0.5f) * spacing, 0,
                                          (static_cast<float>(r) - (rows - 1) * 0.5f) * spacing);
        vfx->GetNPlayVfx(effects[i], at, glm::quat(1, 0, 0, 0), 1.0f);
    }
}

void VfxShowcase::Update() {
    _angle += trailSpeed * engine::Time::deltaTime();
    glm::vec3 centre = transform().position() + trailCenter;
    for (size_t i = 0; i < _carriers.size(); ++i) {
        engine::SceneObject* c = _carriers[i].Alive();
        // A lost carrier keeps its slot, so the others do not shift along the circle.
        if (!c) continue;
        // Spreads the carriers evenly: four of them stand 90 degrees apart.
        float a = glm::radians(_angle + 360.0f * static_cast<float>(i) /
                                            static_cast<float>(_carriers.size()));
        // Facing along the circle, so a trail streams out behind its carrier.
        glm::vec3 p =
            centre + trailRadius * glm::vec3(engine::portable::Cos(a), 0, engine::portable::Sin(a));
        // The direction of travel for a growing angle: at angle 0 the carrier sits on +x and faces
        // +z.
        glm::vec3 ahead(-engine::portable::Sin(a), 0, engine::portable::Cos(a));
        c->transform().SetPositionAndRotation(p, glm::quatLookAtLH(ahead, glm::vec3(0, 1, 0)));
    }
}

}  // namespace popjoust
