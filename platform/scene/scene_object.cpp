/*
 * Links objects into a tree. An object sits in its parent's child list or, without a parent, in
 * the scene's roots. Changes of activity, parent or components are stored here first and then
 * passed to the owning scene, which drives the lifecycle.
 */
#include "platform/scene/scene_object.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/scene/scene.h"

namespace engine {

SceneObject::SceneObject(Scene& scene, std::string n)
    : name(std::move(n)), scene_(scene), transform_(*this) {
    ++scene_.objectCount_;
}

SceneObject::~SceneObject() {}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        log::Warn("layer {} of {} is outside 0..31, clamped", layer, name);
        layer = std::clamp(layer, 0, 31);
    }
    layer_ = layer;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    scene_.OnActiveChanged(this);
}

void SceneObject::SetParent(SceneObject* p, bool worldPositionStays) {
    if (p == parent_ || destroyed_) return;
    // IsAncestorOf starts at p itself, so this also rejects parenting an object to itself.
    if (p && IsAncestorOf(p)) {
        log::Error("cannot parent {} under its own descendant {}", name, p->name);
        return;
    }
    // Read before the relink, while the old parent chain still defines the world placement.
    glm::vec3 wp = transform_.position();
    glm::quat wr = transform_.rotation();
    glm::vec3 ws = transform_.lossyScale();
    auto& from = parent_ ? parent_->children_ : scene_.roots_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = p;
    (p ? p->children_ : scene_.roots_).push_back(this);
    if (worldPositionStays) {
        transform_.SetPosition(wp);
        transform_.SetRotation(wr);
        glm::vec3 ps = p ? p->transform_.lossyScale() : glm::vec3(1.0f);
        glm::vec3 ls = ws;
        // A world scale of 6 under a parent scale of 2 becomes local 3; an axis where the parent
        // is near zero keeps its world value instead of dividing.
        for (int i = 0; i < 3; ++i)
            ls[i] = std::abs(ps[i]) > 1e-8f ? ws[i] / ps[i] : ws[i];
        transform_.SetLocalScale(ls);
    } else {
        transform_.SetLocalPosition(transform_.localPosition());  // marks world stale
    }
    scene_.OnActiveChanged(this);
}

int SceneObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_.roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : scene_.roots_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Clamped after the removal: with 4 siblings, index 10 becomes 3, the end of the shortened
    // list.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

// An empty path yields this object, and ".." above a root yields null. Only the first live child
// with a matching name is followed, so a later sibling of the same name is not searched.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent_;
            continue;
        }
        const SceneObject* next = nullptr;
        for (SceneObject* c : cur->children_)
            if (!c->destroyed_ && c->name == part) {
                next = c;
                break;
            }
        cur = next;
    }
    return const_cast<SceneObject*>(cur);
}

bool SceneObject::IsAncestorOf(const SceneObject* o) const {
    for (; o; o = o->parent_)
        if (o == this) return true;
    return false;
}

std::string SceneObject::Path() const {
    std::string p = name;
    for (const SceneObject* o = parent_; o; o = o->parent_)
        p = o->name + "/" + p;
    return p;
}

// Fills the back pointer, type index and ordering keys and lists the component before OnAttached,
// because an active object wakes it at once and its callbacks may rely on them.
Component* SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.release();
    raw->object_ = this;
    raw->typeIndex_ = detail::DynamicTypeIndex(typeid(*raw));
    raw->seq_ = scene_.NextSeq();
    raw->order_ = raw->ExecutionOrder();
    components_.push_back(raw);
    scene_.OnAttached(raw);
    return raw;
}

Component* SceneObject::GetComponentByType(std::string_view typeName) const {
    for (Component* c : components_)
        if (!c->destroyed_ && c->TypeName() == typeName) return c;
    return nullptr;
}

}  // namespace engine
