/*
 * Drives a tree of objects through creation, waking, ticking, frame phases and destruction. A
 * component that becomes active goes through Wake and then EnableComponent, which lists it for
 * ticks and queues its Start; RunTicks passes over it until RunStarts has marked it started.
 * Callbacks can destroy objects in the middle of a walk, so many walks go over copied Refs, and
 * the tick lists keep null holes until Compact removes them. Queued destruction waits for
 * FlushDestroys near the end of Frame, while DestroyImmediate does the work at once.
 */
#include "platform/scene/scene.h"

#include <algorithm>
#include <cstdint>

#include "platform/log/log.h"

namespace engine {
namespace {
Scene* g_current = nullptr;
}  // namespace

// Creation order within an execution-order group.
struct OrderLess {
    bool operator()(const Component* a, const Component* b) const;
};

// Scenes nest: the newest becomes current and remembers the one before it, which the destructor
// puts back.
Scene::Scene() : previous_(g_current) {
    g_current = this;
    // A frame's destructions without growing the queue in play.
    destroyQueue_.reserve(64);
    destroyBatch_.reserve(64);
}

Scene::~Scene() {
    // Each call detaches the root it destroys, which shortens roots_ and ends the loop. Objects go
    // before services, so OnDestroy callbacks run while the services are still held.
    while (!roots_.empty())
        DestroyImmediate(roots_.back());
    destroyQueue_.clear();
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it)
        services_.erase(*it);
    // A scene that is no longer the current one leaves g_current alone.
    if (g_current == this) g_current = previous_;
}

Scene& Scene::Current() {
    if (!g_current) {
        log::Error("no scene exists");
        std::abort();
    }
    return *g_current;
}

// Lets a caller test first, since Current() aborts the process when there is no scene.
bool Scene::HasCurrent() {
    return g_current != nullptr;
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    auto* o = new SceneObject(*this, std::move(name));
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    // During a build the object is only linked into the tree. OnAttached ignores its components
    // while building_ is set, and EndBuild works out the active state later.
    if (buildDepth_ > 0) {
        o->building_ = true;
        return o;
    }
    o->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    return o;
}

namespace {
// Depth-first, parent before children, so the first match in tree order wins. Unless inactive
// objects are wanted, an inactive one hides its whole subtree.
SceneObject* FindIn(SceneObject* o, std::string_view name, bool inactive) {
    if (!inactive && !o->activeInHierarchy()) return nullptr;
    if (o->name == name) return o;
    for (SceneObject* c : o->children())
        if (SceneObject* f = FindIn(c, name, inactive)) return f;
    return nullptr;
}
SceneObject* FindTagIn(SceneObject* o, std::string_view tag) {
    if (!o->activeInHierarchy()) return nullptr;
    if (o->tag == tag) return o;
    for (SceneObject* c : o->children())
        if (SceneObject* f = FindTagIn(c, tag)) return f;
    return nullptr;
}
}  // namespace

SceneObject* Scene::FindObject(std::string_view name, bool includeInactive) const {
    for (SceneObject* r : roots_)
        if (SceneObject* f = FindIn(r, name, includeInactive)) return f;
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (SceneObject* r : roots_)
        if (SceneObject* f = FindTagIn(r, tag)) return f;
    return nullptr;
}

// ---- lifecycle ---------------------------------------------------------------

void Scene::OnAttached(Component* c) {
    // Components of an object that is inactive or being built are not woken here;
    // CollectActivation gathers them once the object becomes active.
    if (c->object_->building_ || !c->object_->activeInHierarchy_) return;
    auto one = components_.Take();
    one->push_back(c);
    Wake(*one);
}

// Awakes and enables the given components in execution order. Each one gets Awake directly
// followed by its own OnEnable, so a later component in the list has not had Awake when an earlier
// one is enabled.
void Scene::Wake(std::vector<Component*>& comps) {
    auto byOrder = [](const Component* a, const Component* b) { return a->order_ < b->order_; };
    // std::stable_sort takes a buffer from the heap; the few components woken during play
    // (an effect, a shown panel) are sorted in place.
    if (comps.size() <= 64) {
        // Insertion sort that swaps only on a strictly smaller order, so equal ones keep their
        // places: orders 0, -10, 0 become -10, 0, 0 with the two zeros as they were.
        for (size_t i = 1; i < comps.size(); ++i)
            for (size_t j = i; j > 0 && byOrder(comps[j], comps[j - 1]); --j)
                std::swap(comps[j], comps[j - 1]);
    } else {
        std::stable_sort(comps.begin(), comps.end(), byOrder);
    }
    // Handles: a callback may destroy (and so free) any of them, the caller's own included.
    auto held = held_.Take();
    held->assign(comps.begin(), comps.end());
    for (auto& r : *held) {
        Component* c = r.Alive();
        // Checked for each component when its turn comes, because an earlier callback may have
        // destroyed it or switched its object off.
        if (!c || c->destroyed_ || !c->object_->activeInHierarchy_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
            if (!r) continue;
        }
        // Awake may have disabled the component or its object, or already enabled it through
        // SetEnabled; enabledCalled_ prevents a second OnEnable.
        if (!c->destroyed_ && c->enabled_ && !c->enabledCalled_ && c->object_->activeInHierarchy_)
            EnableComponent(c);
    }
}

// All bookkeeping comes before OnEnable, so the callback can start routines or disable the
// component again and find consistent state. Nothing touches c afterwards, as OnEnable may have
// freed it. A component that has started before is listed again but gets no second Start.
void Scene::EnableComponent(Component* c) {
    c->enabledCalled_ = true;
    List(c);
    if (!c->started_ && !c->startQueued_) {
        c->startQueued_ = true;
        startQueue_.push_back(c);
    }
    c->OnEnable();
}

void Scene::DisableComponent(Component* c) {
    // Pairs each OnDisable with an earlier OnEnable; a component that was never enabled gets
    // neither. Routines and ticks are gone before the callback runs.
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    Unlist(c);
    routines_.StopOwner(c);
    c->OnDisable();
}

// Compares the wanted state with enabledCalled_ and makes at most one transition. Before Awake it
// does nothing, because Wake reads enabled_ itself.
void Scene::OnComponentEnabledChanged(Component* c) {
    if (c->object_->building_ || !c->awoken_ || c->destroyed_) return;
    bool want = c->enabled_ && c->object_->activeInHierarchy_;
    if (want && !c->enabledCalled_)
        EnableComponent(c);
    else if (!want && c->enabledCalled_)
        DisableComponent(c);
    else if (want)
        List(c);  // new tick bits
}

void Scene::CollectActivation(SceneObject* o, bool parentActive, std::vector<Component*>& wake,
                              std::vector<Component*>& sleep) {
    bool now = parentActive && o->activeSelf_ && !o->building_ && !o->destroyed_;
    // An unchanged object ends the descent, since its children depend on it only through this
    // value. With a parent switched on and a child whose own activeSelf_ is false, the child and
    // everything under it stay out of the wake list.
    if (now == o->activeInHierarchy_) return;
    o->activeInHierarchy_ = now;
    for (Component* c : o->components_)
        if (!c->destroyed_) (now ? wake : sleep).push_back(c);
    for (SceneObject* ch : o->children_)
        CollectActivation(ch, now, wake, sleep);
}

void Scene::OnActiveChanged(SceneObject* o) {
    if (o->building_ || o->destroyed_) return;
    // A root counts as having an active parent.
    bool parentActive = o->parent_ ? o->parent_->activeInHierarchy_ : true;
    auto wake = components_.Take(), sleep = components_.Take();
    CollectActivation(o, parentActive, *wake, *sleep);
    // The flags of the whole subtree are already updated here, so callbacks see the final active
    // state. Refs are needed because one OnDisable may destroy a component further down the list.
    if (!sleep->empty()) {
        auto held = held_.Take();
        held->assign(sleep->begin(), sleep->end());
        for (auto& r : *held)
            if (Component* c = r.Alive()) DisableComponent(c);
    }
    if (!wake->empty()) Wake(*wake);
}

void Scene::BeginBuild() {
    ++buildDepth_;
}

namespace {
// Marks transforms dirty and gathers the components of the tree, parents first; the building_
// flags themselves are cleared by the loop in EndBuild.
void ClearBuilding(SceneObject* o, std::vector<Component*>& comps) {
    o->transform().MarkDirty();
    for (Component* c : o->components())
        comps.push_back(c);
    for (SceneObject* ch : o->children())
        ClearBuilding(ch, comps);
}
}  // namespace

void Scene::EndBuild(const std::vector<SceneObject*>& roots) {
    if (buildDepth_ > 0) --buildDepth_;
    // Only the outermost EndBuild activates anything. The roots given to an inner call are not
    // used, so the outermost call's roots must cover those trees too.
    if (buildDepth_ > 0) return;
    auto comps = components_.Take();
    for (SceneObject* root : roots) {
        if (!root) continue;
        ClearBuilding(root, *comps);
        auto stack = objects_.Take();
        stack->push_back(root);
        while (!stack->empty()) {
            SceneObject* o = stack->back();
            stack->pop_back();
            o->building_ = false;
            for (SceneObject* ch : o->children_)
                stack->push_back(ch);
        }
    }
    // Every flag is cleared and every component gathered before the first hook, and no object of
    // these trees is activated by this function until all hooks have run.
    for (Component* c : *comps)
        c->OnFieldsLoaded();
    // One wake list for every root, so execution-order groups hold across them.
    auto wake = components_.Take(), sleep = components_.Take();
    for (SceneObject* root : roots) {
        if (!root || root->destroyed_) continue;
        bool parentActive = root->parent_ ? root->parent_->activeInHierarchy_ : true;
        CollectActivation(root, parentActive, *wake, *sleep);
    }
    if (!wake->empty()) Wake(*wake);
}

// ---- tick lists --------------------------------------------------------------

bool OrderLess::operator()(const Component* a, const Component* b) const {
    // Lower order first, then the earlier created. Sequence numbers break ties, so RunStarts can
    // use an unstable sort and still get a fixed order.
    if (a->order_ != b->order_) return a->order_ < b->order_;
    return a->seq_ < b->seq_;
}

// Sizes the tick lists and start queue for the components now in the tree, inactive ones included,
// so later listing rarely has to grow them.
void Scene::ReserveTicks() {
    std::vector<Component*> all;
    for (SceneObject* r : roots_)
        r->GetComponentsInChildren(all, true);
    // Bit i of ticks_ belongs to lists_[i]: 0 Update, 1 FixedUpdate, 2 LateUpdate. A mask of 5
    // therefore counts in lists 0 and 2.
    size_t ticking[3] = {};
    for (const Component* c : all)
        for (int i = 0; i < 3; ++i)
            ticking[i] += (c->ticks_ >> i) & 1u;
    for (int i = 0; i < 3; ++i) {
        // All of them listed, and as many holes left by ones gone within a frame.
        lists_[i].items.reserve(2 * ticking[i]);
        lists_[i].pendingAdd.reserve(ticking[i]);
    }
    startQueue_.reserve(all.size());
}

void Scene::ListInto(TickList& l, Component* c) {
    // An insert during a pass would shift the entries under the running index and could run one
    // twice, so it waits for Compact.
    if (l.iterating) {
        l.pendingAdd.push_back(c);
        return;
    }
    auto it = std::upper_bound(l.items.begin(), l.items.end(), c,
                               [](const Component* a, const Component* b) {
                                   if (!b) return true;
                                   return OrderLess{}(a, b);
                               });
    l.items.insert(it, c);
}

void Scene::UnlistFrom(TickList& l, Component* c) {
    // A component still waiting in pendingAdd is not in items, so dropping it there is enough. One
    // in items becomes a hole instead of being erased, which keeps the indices of a running pass
    // valid.
    auto p = std::find(l.pendingAdd.begin(), l.pendingAdd.end(), c);
    if (p != l.pendingAdd.end()) {
        l.pendingAdd.erase(p);
        return;
    }
    auto it = std::find(l.items.begin(), l.items.end(), c);
    if (it != l.items.end()) {
        *it = nullptr;
        ++l.holes;
    }
}

void Scene::Compact(TickList& l) {
    // Holes go first, so the search in ListInto then works on a list without nulls. This must not
    // run during a pass, since erasing moves entries.
    if (l.holes) {
        std::erase(l.items, nullptr);
        l.holes = 0;
    }
    if (!l.pendingAdd.empty()) {
        std::vector<Component*> add;
        // The pending entries move to a local vector because ListInto may itself write to
        // pendingAdd.
        add.swap(l.pendingAdd);
        for (Component* c : add)
            ListInto(l, c);
        add.clear();
        if (l.pendingAdd.empty()) l.pendingAdd.swap(add);  // keep the capacity
    }
}

void Scene::List(Component* c) {
    // Only bits not yet listed are added, so repeated calls never enter a component twice: ticks_
    // 5 with listed_ 1 adds only bit 4, the LateUpdate list.
    uint32_t add = c->ticks_ & ~c->listed_;
    for (int i = 0; i < 3; ++i)
        if (add & (1u << i)) ListInto(lists_[i], c);
    c->listed_ |= add;
}

void Scene::Unlist(Component* c) {
    for (int i = 0; i < 3; ++i)
        if (c->listed_ & (1u << i)) UnlistFrom(lists_[i], c);
    c->listed_ = 0;
}

// Runs one tick list in order. Components listed during the pass join it afterwards and first tick
// in the next pass; those unlisted during it are skipped as null. A listed component without its
// Start yet is passed over too.
template <class F>
void Scene::RunTicks(TickList& l, F&& f) {
    Compact(l);
    l.iterating = true;
    for (size_t i = 0; i < l.items.size(); ++i) {
        Component* c = l.items[i];
        if (c && c->started_) f(c);
    }
    l.iterating = false;
    Compact(l);
}

// Takes a single flag; a combined mask gives 0. With 5 items, 1 hole and 2 pending the result is
// 6.
size_t Scene::TickListSize(Tick t) const {
    for (int i = 0; i < 3; ++i)
        if (t == (1u << i))
            return lists_[i].items.size() - lists_[i].holes + lists_[i].pendingAdd.size();
    return 0;
}

// ---- frame -------------------------------------------------------------------

void Scene::RunStarts() {
    // A Start may enable further components, which queue up and get theirs in the next pass. The
    // limit of 8 stops an endless chain within one call; the rest stay queued for the next call.
    for (int pass = 0; pass < 8 && !startQueue_.empty(); ++pass) {
        auto lease = components_.Take();
        std::vector<Component*>& batch = *lease;
        batch.swap(startQueue_);
        // Components destroyed before their Start leave holes: the sort must not see them.
        batch.erase(std::remove(batch.begin(), batch.end(), nullptr), batch.end());
        std::sort(batch.begin(), batch.end(), OrderLess{});  // a total order: no ties
        for (Component* c : batch) {
            if (!c) continue;
            c->startQueued_ = false;
            // A component disabled before its turn loses its place but not its Start: with
            // startQueued_ cleared, the next EnableComponent queues it again.
            if (c->destroyed_ || c->started_ || !c->enabledCalled_) continue;
            c->started_ = true;
            c->Start();
        }
        batch.clear();
        if (startQueue_.empty()) startQueue_.swap(batch);  // keep the reserved capacity
    }
}

int Scene::AddPhaseHook(Phase p, std::function<void()> fn) {
    int id = nextHookId_++;
    hooks_[static_cast<int>(p)].push_back({id, std::move(fn)});
    return id;
}

void Scene::RemovePhaseHook(int id) {
    // An id does not tell its phase, so every list is searched. An unknown id removes nothing.
    for (auto& list : hooks_)
        for (Hook& h : list)
            if (h.id == id) h.fn = nullptr;
    // Systems come and go with their objects (a camera brain, a fighter each level): a
    // removed hook must not keep its place for the life of the scene.
    hookHoles_ = true;
    if (hookDepth_ == 0) CompactHooks();
}

// Removed hooks still count until CompactHooks has run.
size_t Scene::PhaseHookCount() const {
    size_t n = 0;
    for (const auto& list : hooks_)
        n += list.size();
    return n;
}

void Scene::CompactHooks() {
    for (auto& list : hooks_)
        std::erase_if(list, [](const Hook& h) { return !h.fn; });
    hookHoles_ = false;
}

void Scene::RunHooks(Phase p) {
    auto& list = hooks_[static_cast<int>(p)];
    // The depth covers hooks that run hooks in turn. Erasing waits until the outermost call ends,
    // so no index in use shifts.
    ++hookDepth_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].fn) list[i].fn();
    if (--hookDepth_ == 0 && hookHoles_) CompactHooks();
}

void Scene::Frame(double realDt) {
    // Code called during the frame finds this scene through Current(), even if another was current
    // before; that one is put back at the end.
    Scene* outer = g_current;
    g_current = this;
    clock_.BeginFrame(realDt);
    // Starts run before the fixed steps so that waiting components can take part in them, and
    // again after them for those enabled meanwhile. One enabled during Update is not started until
    // the next frame, so it misses this frame's LateUpdate.
    RunStarts();
    int steps = clock_.TakeFixedSteps();
    for (int i = 0; i < steps; ++i) {
        clock_.BeginFixedStep();
        RunTicks(lists_[1], [](Component* c) { c->FixedUpdate(); });
        RunHooks(Phase::FixedStep);
        clock_.EndFixedStep();
    }
    RunStarts();
    RunTicks(lists_[0], [](Component* c) { c->Update(); });
    routines_.Tick();
    RunHooks(Phase::Tweens);
    RunTicks(lists_[2], [](Component* c) { c->LateUpdate(); });
    RunHooks(Phase::Cameras);
    RunHooks(Phase::Layout);
    RunHooks(Phase::Render);
    RunHooks(Phase::Present);
    // An object queued for destruction in Update still gets its LateUpdate and is present for
    // rendering. What an EndOfFrame hook queues waits for the next frame's flush.
    FlushDestroys();
    RunHooks(Phase::EndOfFrame);
    g_current = outer;
}

// ---- destruction -------------------------------------------------------------

void Scene::Destroy(SceneObject* o) {
    if (!o || o->destroyQueued_ || o->destroyed_) return;
    // The flag keeps an object from being queued twice. The queue holds a Ref, so an object
    // destroyed at once before the flush is simply skipped.
    o->destroyQueued_ = true;
    destroyQueue_.emplace_back(o);
}

void Scene::Destroy(Component* c) {
    if (!c || c->destroyQueued_ || c->destroyed_) return;
    c->destroyQueued_ = true;
    destroyQueue_.emplace_back(c);
}

void Scene::FlushDestroys() {
    // Each pass takes what the previous one queued; anything left after 16 passes waits for the
    // next flush.
    for (int pass = 0; pass < 16 && !destroyQueue_.empty(); ++pass) {
        // The queue and the batch trade kept storage: what a destruction queues meanwhile (an
        // owner taking its parts along) goes into the other one, and neither is dropped.
        std::vector<Ref<Object>> batch = std::move(destroyBatch_);
        batch.swap(destroyQueue_);
        for (auto& r : batch) {
            Object* o = r.Alive();
            if (!o) continue;  // already gone: skip
            if (auto* so = dynamic_cast<SceneObject*>(o))
                DestroyImmediate(so);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyImmediate(c);
        }
        batch.clear();
        destroyBatch_ = std::move(batch);
    }
}

// Marks the whole subtree before any OnDestroy runs, so callbacks see all of it as destroyed and
// cannot start routines or ticks on it. Components already destroyed are left out, which spares
// them a second OnDestroy.
void Scene::MarkDestroyed(SceneObject* o, std::vector<Component*>& comps) {
    o->destroyed_ = true;
    for (Component* c : o->components_) {
        if (c->destroyed_) continue;
        c->destroyed_ = true;
        routines_.StopOwner(c);
        Unlist(c);
        // A null replaces the entry instead of an erase; RunStarts drops the nulls before sorting.
        if (c->startQueued_)
            std::replace(startQueue_.begin(), startQueue_.end(), c,
                         static_cast<Component*>(nullptr));
        comps.push_back(c);
    }
    for (SceneObject* ch : o->children_)
        MarkDestroyed(ch, comps);
}

void Scene::Detach(SceneObject* o) {
    auto& list = o->parent_ ? o->parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), o), list.end());
    o->parent_ = nullptr;
}

// Frees from the bottom up: children, then the object's components, then the object. The OnDestroy
// callbacks are over by this point.
void Scene::RetireTree(SceneObject* o) {
    for (SceneObject* ch : o->children_) {
        ch->parent_ = nullptr;
        RetireTree(ch);
    }
    o->children_.clear();
    for (Component* c : o->components_)
        Object::Retire(c);
    o->components_.clear();
    --objectCount_;
    Object::Retire(o);
}

// The order is OnDisable for the subtree, marking, OnDestroy, unlinking from the parent, then
// freeing. The tree is still linked during the callbacks, so they can reach their parents and
// siblings.
void Scene::DestroyImmediate(SceneObject* o) {
    if (!o || o->destroyed_) return;
    Ref<SceneObject> hold(o);  // a callback below may destroy (and free) it first
    if (o->activeInHierarchy_ && !o->building_) {
        // CollectActivation derives the new state from activeSelf_, so clearing it is what makes
        // the subtree inactive.
        o->activeSelf_ = false;
        OnActiveChanged(o);  // OnDisable for the subtree
        if (!hold || o->destroyed_) return;
    }
    auto comps = components_.Take();
    MarkDestroyed(o, *comps);
    auto held = held_.Take();
    held->assign(comps->begin(), comps->end());
    for (auto& r : *held) {
        Component* c = r.Alive();
        // A component that never had Awake gets no OnDestroy.
        if (c && c->awoken_) c->OnDestroy();
    }
    // A nested call on o itself returns early because it is marked, but a callback that destroys
    // its parent frees o along with it.
    if (!hold) return;
    Detach(o);
    RetireTree(o);
}

void Scene::DestroyImmediate(Component* c) {
    if (!c || c->destroyed_) return;
    Ref<Component> hold(c);  // a callback below may destroy (and free) it first
    DisableComponent(c);
    if (!hold || c->destroyed_) return;
    c->destroyed_ = true;
    // Repeated after DisableComponent because OnDisable may have enabled the component again,
    // which lists it and allows new routines.
    routines_.StopOwner(c);
    Unlist(c);
    if (c->startQueued_)
        std::replace(startQueue_.begin(), startQueue_.end(), c, static_cast<Component*>(nullptr));
    if (c->awoken_) c->OnDestroy();
    if (!hold) return;
    auto& list = c->object_->components_;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    Object::Retire(c);
}

// Makes Start run again at the next enable by clearing started_; awoken_ stays set, so Awake is
// not repeated. Works only on an inactive object, and components still enabled are left as they
// are.
void Scene::RestartOnEnable(SceneObject* o) {
    if (!o || o->destroyed_ || o->activeInHierarchy_) return;
    for (Component* c : o->components_)
        if (!c->destroyed_ && !c->enabledCalled_) c->started_ = false;
    for (SceneObject* ch : o->children_)
        RestartOnEnable(ch);
}

namespace {
// Calls `f` on every object and component of the tree under `o`.
template <class F>
void ForTree(SceneObject* o, F& f) {
    f(static_cast<Object*>(o), nullptr);
    for (Component* c : o->components())
        f(static_cast<Object*>(c), c);
    for (SceneObject* ch : o->children())
        ForTree(ch, f);
}
}  // namespace

void Scene::Renew(SceneObject* o) {
    // Active trees are refused: their components may sit in tick lists sorted by seq_, and new
    // numbers would break that order.
    if (!o || o->destroyed_ || o->activeInHierarchy_) return;
    // The tree's ids and sequence numbers move up by one offset each, past every one given:
    // their order among themselves stays, and they all come after everything made before.
    uint64_t minId = UINT64_MAX, maxId = 0, minSeq = UINT64_MAX, maxSeq = 0;
    auto span = [&](Object* x, Component* c) {
        minId = std::min(minId, x->id_);
        maxId = std::max(maxId, x->id_);
        if (c) {
            minSeq = std::min(minSeq, c->seq_);
            maxSeq = std::max(maxSeq, c->seq_);
        }
    };
    ForTree(o, span);
    // The whole span is taken, gaps included. Ids 10, 12 and 15 with 50 next take six ids and
    // become 50, 52 and 55.
    const uint64_t firstId = Object::TakeIds(maxId - minId + 1);
    const uint64_t firstSeq = seq_ + 1;
    // A tree without components leaves minSeq above maxSeq and uses no numbers. Otherwise, with
    // seq_ at 20, numbers 3 to 5 become 21 to 23 and seq_ ends at 23.
    if (maxSeq >= minSeq) seq_ += maxSeq - minSeq + 1;
    auto move = [&](Object* x, Component* c) {
        x->id_ = firstId + (x->id_ - minId);
        if (c) c->seq_ = firstSeq + (c->seq_ - minSeq);
    };
    ForTree(o, move);
}

void Scene::DontDestroyOnLoad(SceneObject* o) {
    if (!o) return;
    // ClearForLoad looks at roots only, so the mark goes on the topmost ancestor and keeps that
    // whole tree.
    while (o->parent_)
        o = o->parent_;
    o->persistent = true;
}

void Scene::ClearForLoad() {
    // Gathered first because each destruction changes roots_, and as Refs because one root's
    // callbacks may destroy another.
    std::vector<Ref<SceneObject>> doomed;
    for (SceneObject* r : roots_)
        if (!r->persistent) doomed.emplace_back(r);
    for (auto& r : doomed)
        if (SceneObject* o = r.Alive()) DestroyImmediate(o);
}

// ---- application events ------------------------------------------------------

void Scene::BroadcastPause(SceneObject* o, bool paused) {
    if (!o->activeInHierarchy_) return;
    // A copy, since a callback may attach or destroy components while the list is walked.
    std::vector<Ref<Component>> comps(o->components_.begin(), o->components_.end());
    for (auto& r : comps)
        if (Component* c = r.Alive(); c && c->awoken_ && !c->destroyed_)
            c->OnApplicationPause(paused);
    std::vector<Ref<SceneObject>> kids(o->children_.begin(), o->children_.end());
    for (auto& k : kids)
        if (SceneObject* ch = k.Alive()) BroadcastPause(ch, paused);
}

void Scene::BroadcastQuit(SceneObject* o) {
    if (!o->activeInHierarchy_) return;
    std::vector<Ref<Component>> comps(o->components_.begin(), o->components_.end());
    for (auto& r : comps)
        if (Component* c = r.Alive(); c && c->awoken_ && !c->destroyed_) c->OnApplicationQuit();
    std::vector<Ref<SceneObject>> kids(o->children_.begin(), o->children_.end());
    for (auto& k : kids)
        if (SceneObject* ch = k.Alive()) BroadcastQuit(ch);
}

void Scene::SetPaused(bool paused) {
    if (paused_ == paused) return;
    // Set before the broadcast, so a callback that asks for the same state again returns at once.
    paused_ = paused;
    std::vector<Ref<SceneObject>> roots(roots_.begin(), roots_.end());
    for (auto& r : roots)
        if (SceneObject* o = r.Alive()) BroadcastPause(o, paused);
}

void Scene::Quit() {
    // Later calls do nothing, so the quit callbacks are broadcast once per scene.
    if (quitting_) return;
    quitting_ = true;
    std::vector<Ref<SceneObject>> roots(roots_.begin(), roots_.end());
    for (auto& r : roots)
        if (SceneObject* o = r.Alive()) BroadcastQuit(o);
}

// Queues the object in its own scene, which need not be the current one; null is ignored.
void Destroy(SceneObject* o) {
    if (o) o->scene().Destroy(o);
}
void Destroy(Component* c) {
    // The component must be attached, as its scene is reached through its object.
    if (c) c->object().scene().Destroy(c);
}

}  // namespace engine
