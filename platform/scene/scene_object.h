#pragma once
// SceneObject: a node of the scene with name, tag, layer, activation, children and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/transform.h"

namespace engine {

class Scene;

class SceneObject : public Object {
  public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";

    Scene& scene() const { return scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    int layer() const { return layer_; }
    /// Layers are 0..31; out-of-range values are clamped with a warning.
    void SetLayer(int layer);
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    /// Room for `n` children, so that parenting that many under it allocates nothing.
    void ReserveChildren(size_t n) { children_.reserve(n); }
    SceneObject* child(int i) const { return children_.at(static_cast<size_t>(i)); }
    /// Re-parents (null: root); keeps the world placement when asked.
    void SetParent(SceneObject* parent, bool worldPositionStays = true);
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    /// Child by slash-separated path of names ("Body/RightHand"), or null.
    SceneObject* Find(std::string_view path) const;
    /// Whether `o` is this object or one of its descendants.
    bool IsAncestorOf(const SceneObject* o) const;
    /// Path from the root of the hierarchy, for messages.
    std::string Path() const;

    /// Adds a component; it wakes at once when the object is active in the hierarchy.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        return static_cast<T*>(Attach(std::make_unique<T>(std::forward<A>(args)...)));
    }
    Component* Attach(std::unique_ptr<Component> c);

    const std::vector<Component*>& components() const { return components_; }
    /// Room for `n` components, so that adding up to that many allocates nothing for the list.
    void ReserveComponents(size_t n) { components_.reserve(n); }
    template <class T>
    T* GetComponent() const {
        for (Component* c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c)) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (SceneObject* ch : children_)
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (Component* c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c)) out.push_back(t);
        for (SceneObject* ch : children_)
            ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    Component* GetComponentByType(std::string_view typeName) const;

    /// Kept across scene loads (only meaningful on roots).
    bool persistent = false;

  private:
    friend class Scene;
    Scene& scene_;
    Transform transform_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<Component*> components_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyQueued_ = false;
    bool destroyed_ = false;
    bool building_ = false;  // inside a template instantiation: no lifecycle yet
};

}  // namespace engine
