#pragma once
// Scene: the world of scene objects, the frame loop and the lifecycle dispatch.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/routines/routine.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/scratch.h"
#include "platform/time/time.h"

namespace engine {

/// Points of the frame where platform systems run, in frame order.
enum class Phase {
    FixedStep,   ///< after FixedUpdate, once per fixed step (physics step and contacts)
    Tweens,      ///< after Update and routines
    Cameras,     ///< after LateUpdate (virtual cameras)
    Layout,      ///< UI layout
    Render,      ///< draw the frame
    Present,     ///< show it (the window's swap), before the frame's housekeeping
    EndOfFrame,  ///< after deferred destruction (asset release, preference commit)
    kCount
};

/// Per-scene state of a platform module (tweens, physics world...), made on first use.
class SceneService {
  public:
    virtual ~SceneService() = default;
};

class Scene {
  public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;

    /// The scene game code runs in (the last one created and not destroyed).
    static Scene& Current();
    static bool HasCurrent();

    Clock& clock() { return clock_; }
    RoutineScheduler& routines() { return routines_; }

    /// Creates an active object under `parent` (null: a root).
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    const std::vector<SceneObject*>& roots() const { return roots_; }
    /// First object with the name anywhere in the scene (active ones only unless asked).
    SceneObject* FindObject(std::string_view name, bool includeInactive = false) const;
    SceneObject* FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindComponent(bool includeInactive = false) const {
        for (SceneObject* r : roots_)
            if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    /// Destroys at the end of the frame.
    void Destroy(SceneObject* o);
    void Destroy(Component* c);
    /// Destroys now (the services hub's duplicate check).
    void DestroyImmediate(SceneObject* o);
    void DestroyImmediate(Component* c);
    /// Makes the components of an inactive tree run Start again when next enabled, as new
    /// ones would: for objects kept for reuse instead of being destroyed and made again.
    void RestartOnEnable(SceneObject* o);
    /// Gives a tree built ahead and never woken (a spare) new ids and creation order, kept in
    /// the order they were made: when it is first woken it orders (ticks, contact pairs) as a
    /// tree built at that moment would.
    void Renew(SceneObject* o);
    /// Keeps a root object when another scene is loaded.
    void DontDestroyOnLoad(SceneObject* o);
    /// Destroys every root not kept across loads (before a scene load).
    void ClearForLoad();

    /// Template instantiation: objects made between Begin and End get no lifecycle
    /// calls until End, which runs OnFieldsLoaded then wakes the tree.
    void BeginBuild();
    void EndBuild(SceneObject* root) { EndBuild(std::vector<SceneObject*>{root}); }
    void EndBuild(const std::vector<SceneObject*>& roots);
    bool building() const { return buildDepth_ > 0; }

    /// Runs one frame of `realDt` seconds (see the frame order in the design).
    void Frame(double realDt);
    /// Application pause and resume, broadcast to active components.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    /// Broadcasts quit; `quitting()` is true from then on.
    void Quit();
    bool quitting() const { return quitting_; }

    /// Registers a platform system for a phase; returns an id for RemovePhaseHook. Hooks run
    /// in the order they were added; one added during its phase runs in the same pass.
    int AddPhaseHook(Phase p, std::function<void()> fn);
    /// Unregisters a hook (it no longer runs, also later in the pass under way) and frees its
    /// place, at once or when the running phase ends.
    void RemovePhaseHook(int id);
    /// Places held in the hook lists of all phases, for tests (a hook removed during a pass
    /// holds its place until the pass ends).
    size_t PhaseHookCount() const;

    template <class T>
    T& Service() {
        auto it = services_.find(typeid(T));
        if (it != services_.end()) return static_cast<T&>(*it->second);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        services_.emplace(typeid(T), std::move(owned));
        serviceOrder_.push_back(typeid(T));
        return ref;
    }
    template <class T>
    T* FindService() {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// Component counts by tick list, for tests and benchmarks.
    size_t TickListSize(Tick t) const;
    size_t ObjectCount() const { return objectCount_; }

    /// Makes room in the tick lists and the start queue for every component the scene holds,
    /// shown or hidden: what wakes later in play (spares, kept effects) grows neither.
    void ReserveTicks();

    // Called by SceneObject and Component.
    void OnAttached(Component* c);
    void OnActiveChanged(SceneObject* o);
    void OnComponentEnabledChanged(Component* c);
    uint64_t NextSeq() { return ++seq_; }

  private:
    struct TickList {
        std::vector<Component*> items;
        std::vector<Component*> pendingAdd;
        bool iterating = false;
        size_t holes = 0;
    };
    struct Hook {
        int id;
        std::function<void()> fn;
    };

    void Wake(std::vector<Component*>& comps);
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    void List(Component* c);
    void Unlist(Component* c);
    void ListInto(TickList& l, Component* c);
    void UnlistFrom(TickList& l, Component* c);
    void Compact(TickList& l);
    template <class F>
    void RunTicks(TickList& l, F&& f);
    void RunHooks(Phase p);
    void CompactHooks();
    void CollectActivation(SceneObject* o, bool parentActive, std::vector<Component*>& wake,
                           std::vector<Component*>& sleep);
    void RunStarts();
    void FlushDestroys();
    void MarkDestroyed(SceneObject* o, std::vector<Component*>& comps);
    void RetireTree(SceneObject* o);
    void Detach(SceneObject* o);
    void BroadcastPause(SceneObject* o, bool paused);
    void BroadcastQuit(SceneObject* o);

    friend class SceneObject;
    Clock clock_;
    RoutineScheduler routines_;
    std::vector<SceneObject*> roots_;
    TickList lists_[3];
    std::vector<Component*> startQueue_;
    std::vector<Ref<Object>> destroyQueue_;
    std::vector<Ref<Object>> destroyBatch_;  // storage FlushDestroys swaps with the queue
    std::vector<Hook> hooks_[static_cast<int>(Phase::kCount)];
    std::unordered_map<std::type_index, std::unique_ptr<SceneService>> services_;
    std::vector<std::type_index> serviceOrder_;
    ScratchPool<Component*> components_;
    ScratchPool<Ref<Component>> held_;
    ScratchPool<SceneObject*> objects_;
    uint64_t seq_ = 0;
    size_t objectCount_ = 0;
    int nextHookId_ = 1;
    int hookDepth_ = 0;       // phases running their hooks (a hook may run a nested frame)
    bool hookHoles_ = false;  // removed during a pass; erased when it ends
    int buildDepth_ = 0;
    bool paused_ = false;
    bool quitting_ = false;
    Scene* previous_ = nullptr;
};

/// Destroys at the end of the frame (in the object's own scene).
void Destroy(SceneObject* o);
void Destroy(Component* c);

}  // namespace engine
