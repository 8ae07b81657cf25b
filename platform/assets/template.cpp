/*
 * Turns JSON node trees into live scene objects. Build and LoadScene each make one Builder and
 * enclose its work between BeginBuild and EndBuild. Node creates a plain object, or hands a
 * template reference to Instance, and Apply then sets the node's keys on the object and calls Node
 * again for its children. Mistakes in the content are reported through the LoadContext and
 * skipped, so the rest is still built. Deferred fixups run once the tree exists and before
 * EndBuild, because waking components may rely on what the fixups fill in.
 */
#include "platform/assets/template.h"

#include <algorithm>
#include <deque>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"

namespace engine {
namespace {

// Limits templates inside templates, not parent and child levels: only Instance raises the depth
// it is compared with.
constexpr int kMaxNesting = 32;
// Budgets no designed content comes near: a level has a few thousand objects and a dozen levels
// of children. Past them the build stops with an error instead of exhausting memory or stack.
constexpr int kMaxTreeDepth = 100;
constexpr size_t kMaxObjects = 100000;

// The node's name, or the default one; a name that is not a string is reported by Apply.
std::string NameOf(const Json& n) {
    auto it = n.find("name");
    return it != n.end() && it->is_string() ? it->get<std::string>() : std::string("Object");
}

// Serves a single build: the budgets, the fixups and the contexts all span it. It must outlive the
// running of the fixups, since contexts point at its list and entries of contexts_ are kept until
// it goes.
class Builder {
  public:
    explicit Builder(Scene& s) : scene_(s) {}

    /// Null once a budget is spent (reported once per build).
    SceneObject* Node(const Json& n, SceneObject* parent, LoadContext& ctx, int depth) {
        if (exhausted_) return nullptr;
        // Tested before anything is created. The build's top node sees treeDepth_ 0 and its
        // children 1, so levels 0 to 99 are built and a node at 100 is refused.
        if (built_ >= kMaxObjects || treeDepth_ >= kMaxTreeDepth) {
            exhausted_ = true;
            ctx.Error("children", built_ >= kMaxObjects
                                      ? "the build makes more than " + std::to_string(kMaxObjects) +
                                            " objects; it stops here"
                                      : "objects nest deeper than " +
                                            std::to_string(kMaxTreeDepth) +
                                            " levels; it stops here");
            return nullptr;
        }
        if (!n.is_object()) {
            ctx.Error("node", "not a JSON object");
            return Create("Object", parent);
        }
        if (n.contains("template")) return Instance(n, parent, ctx, depth);
        std::string name = NameOf(n);
        SceneObject* o = Create(name, parent);
        LoadContext* c = &ctx;
        // Works on a copy, so the caller's context keeps its null root. Children get the copy with
        // root already set and therefore skip this branch.
        if (!ctx.root && !sceneFile_) {
            // The top node of a template file is the root its references resolve against.
            contexts_.push_back(ctx);
            c = &contexts_.back();
            c->root = o;
        }
        ++treeDepth_;
        // Without patch, each component entry attaches a new component and an "overrides" key is
        // reported as unknown.
        Apply(o, n, *c, depth, /*patch=*/false);
        --treeDepth_;
        return o;
    }

    // Work put off until the whole tree exists. Contexts of nested templates point at this same
    // list, so one pass at the end covers them too.
    std::vector<std::function<void()>> fixups;
    // True while the scene file's own nodes are built. Such a file has many roots, so none of them
    // becomes the root for references.
    bool sceneFile_ = false;

  private:
    // Objects are made only here, so the count also includes the plain ones that stand in for
    // templates that failed to load.
    SceneObject* Create(const std::string& name, SceneObject* parent) {
        ++built_;
        return scene_.CreateObject(name, parent);
    }

    // Builds the named template, then applies the node to it as a patch. When the template can't
    // be used, an empty object takes its place and still receives the patch, so the node's own
    // components and children are kept.
    SceneObject* Instance(const Json& n, SceneObject* parent, LoadContext& ctx, int depth) {
        // A value that is not a string becomes an empty path and is reported as not found.
        std::string path = n["template"].is_string() ? n["template"].get<std::string>() : "";
        // "@Riders/Rider" and "Riders/Rider" mean the same template. The mark must go before the
        // lookup and before the path is compared with chain_.
        if (!path.empty() && path[0] == '@') path.erase(0, 1);
        auto t = path.empty() ? nullptr : AssetDb::Get().Load<TemplateAsset>(path);
        SceneObject* o = nullptr;
        if (!t || !t->error.empty()) {
            ctx.Error("template", "template '" + path + (t ? "' is damaged" : "' not found"));
            o = Create(NameOf(n), parent);
        } else if (std::find(chain_.begin(), chain_.end(), path) != chain_.end()) {
            // Caught at once: a template that includes itself twice would otherwise build
            // 2^32 objects before reaching the depth limit.
            ctx.Error("template", "template '" + path +
                                      "' includes itself (templates would nest deeper than 32)");
            o = Create(NameOf(n), parent);
        } else if (depth >= kMaxNesting) {
            // chain_ holds as many different paths as depth says, so only a run of 32 distinct
            // templates gets here. An instance at depth 31 is still built.
            ctx.Error("template", "templates nest deeper than 32 (a template includes itself?)");
            o = Create(NameOf(n), parent);
        } else {
            // The null root tells Node that the next object is the top of a new file.
            contexts_.push_back(LoadContext{path, nullptr, &fixups, 0});
            LoadContext& inner = contexts_.back();
            bool wasScene = sceneFile_;
            // Cleared so that the template's top node becomes its reference root even inside a
            // scene, and restored afterwards for the scene's next nodes.
            sceneFile_ = false;
            // The path stays listed only while its own tree is built. Two siblings may therefore
            // use the same template, while one nested in itself is found.
            chain_.push_back(path);
            o = Node(t->root, parent, inner, depth + 1);
            chain_.pop_back();
            sceneFile_ = wasScene;
            if (!o) return nullptr;
        }
        ++treeDepth_;
        // Runs after the template is complete, so the node's values win. It takes the including
        // file's context, not the inner one, so errors and references in the patch belong to the
        // file that wrote them.
        Apply(o, n, ctx, depth, /*patch=*/true);
        --treeDepth_;
        return o;
    }

    // Sets only the keys present; a patch that gives just "position" leaves rotation and scale as
    // the template had them.
    void Transform(SceneObject* o, const Json& t, LoadContext& ctx) {
        if (!t.is_object()) {
            ctx.Error("transform", "not an object");
            return;
        }
        LoadContext& c = ctx;
        for (auto it = t.begin(); it != t.end(); ++it) {
            const std::string& k = it.key();
            glm::vec3 v(0.0f);
            bool ok = Codec<glm::vec3>::Read(it.value(), v, c, k);
            // A single number scales evenly: "scale": 2 gives (2, 2, 2).
            if (k == "scale" && it.value().is_number()) {
                v = glm::vec3(it.value().get<float>());
                ok = true;
            }
            if (!ok) {
                ctx.Error("transform." + k, BadValue(it.value()));
                continue;
            }
            if (k == "position")
                o->transform().SetLocalPosition(v);
            else if (k == "rotation")
                o->transform().SetLocalEulerAngles(v);
            else if (k == "scale")
                o->transform().SetLocalScale(v);
            else
                ctx.Error("transform." + k, "unknown key");
        }
    }

    void Components(SceneObject* o, const Json& list, LoadContext& ctx, bool patch) {
        if (!list.is_array()) {
            ctx.Error("components", "not an array");
            return;
        }
        for (const Json& e : list) {
            if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) {
                ctx.Error("components", "entry without a type");
                continue;
            }
            std::string type = e["type"].get<std::string>();
            const TypeInfo* info = TypeRegistry::Get().ByName(type);
            // A registered type without a create function can't be attached, so it is refused like
            // an unknown one.
            if (!info || !info->create) {
                ctx.Error(type, "unknown component type");
                continue;
            }
            // A patch entry changes the component already there and attaches one only if the type
            // is missing.
            Component* c = patch ? o->GetComponentByType(type) : nullptr;
            if (!c) c = o->Attach(info->create());
            if (e.contains("enabled")) {
                if (e["enabled"].is_boolean())
                    c->SetEnabled(e["enabled"].get<bool>());
                else
                    ctx.Error(type + ".enabled", "not a boolean");
            }
            ReadFields(*info, c, e, ctx, {"type", "enabled"});
        }
    }

    // Touches only the keys the node has, which lets the same code fill a new object and patch a
    // built one. A bad key is reported and the others still apply.
    void Apply(SceneObject* o, const Json& n, LoadContext& ctx, int depth, bool patch) {
        for (auto it = n.begin(); it != n.end(); ++it) {
            const std::string& k = it.key();
            const Json& v = it.value();
            if (k == "template") continue;
            if (k == "name") {
                if (v.is_string())
                    o->name = v.get<std::string>();
                else
                    ctx.Error(k, "not a string");
            } else if (k == "tag") {
                if (v.is_string())
                    o->tag = v.get<std::string>();
                else
                    ctx.Error(k, "not a string");
            } else if (k == "layer") {
                if (v.is_number_integer())
                    o->SetLayer(v.get<int>());
                else
                    ctx.Error(k, "not an integer");
            } else if (k == "active") {
                if (v.is_boolean())
                    o->SetActive(v.get<bool>());
                else
                    ctx.Error(k, "not a boolean");
            } else if (k == "transform") {
                Transform(o, v, ctx);
            } else if (k == "components") {
                Components(o, v, ctx, patch);
            } else if (k == "children") {
                if (!v.is_array()) {
                    ctx.Error(k, "not an array");
                    continue;
                }
                for (const Json& ch : v) {
                    if (exhausted_) break;
                    // The template depth is passed on unchanged, since a child is no new template
                    // level; treeDepth_ counts the tree.
                    Node(ch, o, ctx, depth);
                }
            } else if (k == "overrides" && patch) {
                if (!v.is_object()) {
                    ctx.Error(k, "not an object");
                    continue;
                }
                // Each key is a path looked up from this object, such as "Body/Head". The target
                // is patched in turn, so its value may hold "overrides" of its own.
                for (auto ov = v.begin(); ov != v.end(); ++ov) {
                    SceneObject* target = o->Find(ov.key());
                    if (!target) {
                        ctx.Error("overrides." + ov.key(), "no such node in the template");
                        continue;
                    }
                    if (ov.value().is_object())
                        Apply(target, ov.value(), ctx, depth, true);
                    else
                        ctx.Error("overrides." + ov.key(), "not an object");
                }
            } else {
                ctx.Error(k, "unknown key");
            }
        }
    }

    Scene& scene_;
    std::deque<LoadContext> contexts_;  // stable addresses for nested files
    std::vector<std::string> chain_;    // templates being built, outermost first
    size_t built_ = 0;                  // objects made by this build
    int treeDepth_ = 0;                 // objects between the build's root and the current one
    bool exhausted_ = false;            // a budget is spent: nothing more is made
};

SceneObject* Build(const Json& node, const std::string& file, SceneObject* parent) {
    Scene& scene = Scene::Current();
    Builder b(scene);
    LoadContext ctx{file, nullptr, &b.fixups, 0};
    scene.BeginBuild();
    SceneObject* root = b.Node(node, parent, ctx, 0);
    for (auto& f : b.fixups)
        f();
    // A component may destroy its own object while waking (a duplicate singleton).
    engine::Ref<SceneObject> hold(root);
    scene.EndBuild(root ? std::vector<SceneObject*>{root} : std::vector<SceneObject*>{});
    // Null when the object was destroyed while waking, so callers must check the result.
    return hold.Alive();
}

}  // namespace

SceneObject* InstantiateJson(const Json& node, const std::string& file, SceneObject* parent) {
    return Build(node, file, parent);
}

SceneObject* Instantiate(const TemplateAsset& t, SceneObject* parent) {
    return Build(t.root, t.path, parent);
}

SceneObject* Instantiate(std::string_view path, SceneObject* parent) {
    // This pointer keeps the JSON alive for the whole build, even if the cache is emptied
    // meanwhile.
    auto t = AssetDb::Get().Load<TemplateAsset>(path);
    if (!t) {
        log::Error("template '{}' not found", path);
        return nullptr;
    }
    return Instantiate(*t, parent);
}

bool LoadScene(Scene& scene, std::string_view path, std::string* error) {
    auto t = AssetDb::Get().Load<TemplateAsset>(path);
    // The order matters: each test relies on the ones before it having passed. All of them come
    // before ClearForLoad, so a failed load leaves the scene as it was.
    std::string why = !t                  ? "not found"
                      : !t->error.empty() ? t->error
                      : !t->root.contains("roots") || !t->root["roots"].is_array()
                          ? "'roots': not an array"
                          : "";
    if (!why.empty()) {
        log::Error("scene '{}': {}", path, why);
        if (error) *error = why;
        return false;
    }
    scene.ClearForLoad();
    const Json& roots = t->root["roots"];
    // One Builder for all roots makes the object budget count the whole scene.
    Builder b(scene);
    b.sceneFile_ = true;
    LoadContext ctx{std::string(path), nullptr, &b.fixups, 0};
    scene.BeginBuild();
    std::vector<SceneObject*> built;
    for (const Json& n : roots)
        if (SceneObject* o = b.Node(n, nullptr, ctx, 0)) built.push_back(o);
    // Waits until the last root is built, then EndBuild receives all the roots together.
    for (auto& f : b.fixups)
        f();
    scene.EndBuild(built);
    return true;
}

}  // namespace engine
