/*
 * Steps a Scene by hand, frame by frame, and checks when its components are woken, started,
 * ticked, disabled and destroyed. Recorder components write lines such as "a.Awake" into a
 * Journal, and many tests compare the whole list, so an extra call fails as surely as a missing
 * one. Tick lines appear only once logTicks is set, while the updates counter serves where just
 * the number matters. A Journal is declared before its Scene, because locals are destroyed in
 * reverse order and the components point to it. Later tests cover reparenting, spares built ahead,
 * allocation-free waking and casts between component types.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "alloc_counter.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "recorder.h"
#include "test_support.h"

using engine::Ref;
using engine::Scene;
using engine::SceneObject;
using testing_support::Frames;
using V = std::vector<std::string>;

// Adding a component to an active object wakes and enables it inside AddComponent; Start waits for
// the next frame and comes before the first tick of any kind.
TEST(Lifecycle, AwakeEnableAtOnceStartBeforeFirstUpdate) {
    Journal j;
    Scene s;
    auto* r = s.CreateObject("a")->AddComponent<Recorder>(&j, "a");
    EXPECT_EQ(j.lines, (V{"a.Awake", "a.OnEnable"}));
    r->logTicks = true;
    // A frame of 0.02 s is long enough for one fixed step, so FixedUpdate shows up once, ahead of
    // Update.
    s.Frame(0.02);
    EXPECT_EQ(j.lines,
              (V{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST(Lifecycle, InactiveObjectWakesOnFirstActivationOnly) {
    Journal j;
    Scene s;
    SceneObject* parent = s.CreateObject("p");
    SceneObject* child = s.CreateObject("c", parent);
    // The parent is inactive before the component is added, so nothing is called on it, not even
    // Awake, until the parent is activated.
    parent->SetActive(false);
    auto* r = child->AddComponent<Recorder>(&j, "c");
    EXPECT_TRUE(j.lines.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    Frames(s, 2);
    EXPECT_EQ(r->updates, 0);
    parent->SetActive(true);
    EXPECT_EQ(j.lines, (V{"c.Awake", "c.OnEnable"}));
    parent->SetActive(false);
    parent->SetActive(true);
    // The second activation brings OnDisable and OnEnable but no further Awake.
    EXPECT_EQ(j.lines, (V{"c.Awake", "c.OnEnable", "c.OnDisable", "c.OnEnable"}));
    // A child that is itself inactive stays asleep when the parent wakes.
    SceneObject* off = s.CreateObject("off", parent);
    off->SetActive(false);
    off->AddComponent<Recorder>(&j, "off");
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_FALSE(off->activeInHierarchy());
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "off.Awake"), 0);
}

TEST(Lifecycle, RemovedPhaseHooksStopAtOnceAndGiveUpTheirPlace) {
    Scene s;
    const size_t base = s.PhaseHookCount();
    V ran;
    // Declared ahead of the hooks because the second hook captures both by reference, and c gets
    // its id only after that hook has been added.
    int a = 0, c = 0;
    a = s.AddPhaseHook(engine::Phase::Tweens, [&] { ran.push_back("a"); });
    s.AddPhaseHook(engine::Phase::Tweens, [&] {
        ran.push_back("b");
        // One before and one after it in the same pass, and one added for this pass.
        s.RemovePhaseHook(a);
        s.RemovePhaseHook(c);
        // In the first frame a and b have run by now, so the size is 2 and d is added and still
        // runs in this pass. In the second frame ran was cleared, the size is 1, and no second d
        // is added.
        if (ran.size() == 2) s.AddPhaseHook(engine::Phase::Tweens, [&] { ran.push_back("d"); });
    });
    c = s.AddPhaseHook(engine::Phase::Tweens, [&] { ran.push_back("c"); });
    s.Frame(0.02);
    EXPECT_EQ(ran, (V{"a", "b", "d"}));
    // Hooks b and d remain; a and c have given up their places.
    EXPECT_EQ(s.PhaseHookCount(), base + 2);
    ran.clear();
    s.Frame(0.02);
    EXPECT_EQ(ran, (V{"b", "d"}));
    // A system that comes and goes with its objects, as a fighter each level.
    for (int i = 0; i < 1000; ++i)
        s.RemovePhaseHook(s.AddPhaseHook(engine::Phase::FixedStep, [] {}));
    // A thousand hooks added and removed leave the count as it was, so places are not used up over
    // time.
    EXPECT_EQ(s.PhaseHookCount(), base + 2);
}

TEST(Lifecycle, TheFrameIsPresentedAfterItsRenderAndBeforeItsHousekeeping) {
    // The window shows the picture in Present: an object destroyed during the frame is still
    // there then (it was drawn), and the asset release and commits of EndOfFrame come after.
    Scene s;
    V ran;
    SceneObject* doomed = s.CreateObject("doomed");
    engine::Ref<SceneObject> ref(doomed);
    // Hooks are added in the reverse of the expected order, so the phase must decide and not the
    // order of adding. The phase is captured by value, since the loop variable is gone when the
    // hooks run.
    for (engine::Phase p :
         {engine::Phase::EndOfFrame, engine::Phase::Present, engine::Phase::Render})
        s.AddPhaseHook(p, [&ran, &ref, p] {
            const char* name = p == engine::Phase::Render    ? "render"
                               : p == engine::Phase::Present ? "present"
                                                             : "end";
            // The sign records whether the doomed object is still alive in that phase.
            ran.push_back(std::string(name) + (ref.Alive() ? "+" : "-"));
        });
    s.AddPhaseHook(engine::Phase::Layout, [&] { s.Destroy(doomed); });
    s.Frame(0.02);
    EXPECT_EQ(ran, (V{"render+", "present+", "end-"}));
}

TEST(Lifecycle, ExecutionOrderGroupsThenCreationOrder) {
    Journal j;
    Scene s;
    // Between BeginBuild and EndBuild waking is held back. Without it each component would wake as
    // it was added, and the order groups could not show.
    s.BeginBuild();
    SceneObject* root = s.CreateObject("root");
    root->AddComponent<RecorderT<0>>(&j, "game1");
    root->AddComponent<RecorderT<-10>>(&j, "sound");
    root->AddComponent<RecorderT<-20>>(&j, "hub");
    root->AddComponent<RecorderT<-15>>(&j, "data");
    root->AddComponent<RecorderT<0>>(&j, "game2");
    root->AddComponent<RecorderT<-14>>(&j, "i18n");
    s.EndBuild(root);
    V awake;
    for (auto& l : j.lines)
        if (l.ends_with(".Awake")) awake.push_back(l);
    // Lower numbers come first: -20, -15, -14, -10, then the two at 0, which keep the order they
    // were added in.
    EXPECT_EQ(awake, (V{"hub.Awake", "data.Awake", "i18n.Awake", "sound.Awake", "game1.Awake",
                        "game2.Awake"}));
    j.Clear();
    s.Frame(0.001);
    EXPECT_EQ(j.lines, (V{"hub.Start", "data.Start", "i18n.Start", "sound.Start", "game1.Start",
                          "game2.Start"}));
}

TEST(Lifecycle, DisabledComponentAwakesButDoesNotTick) {
    Journal j;
    Scene s;
    SceneObject* o = s.CreateObject("o");
    // Inactive first, so that the component can be disabled before it wakes; on an active object
    // AddComponent would already have called OnEnable.
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>(&j, "r");
    r->SetEnabled(false);
    o->SetActive(true);
    EXPECT_EQ(j.lines, (V{"r.Awake"}));
    Frames(s, 3);
    EXPECT_EQ(r->updates, 0);
    r->SetEnabled(true);
    Frames(s, 1);
    EXPECT_EQ(r->updates, 1);
    // Enabling calls OnEnable at once and Start in the next frame. Awake is not repeated, as it
    // ran when the object was activated.
    EXPECT_EQ(j.lines, (V{"r.Awake", "r.OnEnable", "r.Start"}));
}

TEST(Lifecycle, DestroyIsDeferredToEndOfFrameAndRefTestsFalse) {
    Journal j;
    Scene s;
    SceneObject* o = s.CreateObject("o");
    auto* r = o->AddComponent<Recorder>(&j, "o");
    Ref<Recorder> ref(r);
    Ref<SceneObject> oref(o);
    s.Destroy(o);
    EXPECT_TRUE(ref);  // still alive until the end of the frame
    r->logTicks = true;
    s.Frame(1.0 / 60);
    // Destroy only queues the object, so it still gets its tick in the frame that ends with its
    // removal.
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "o.Update"), 1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(oref);
    EXPECT_EQ(ref.get(), nullptr);  // its memory went with it
    // IsSet stays true after the target's death, which tells a Ref whose object died from one that
    // points to nothing.
    EXPECT_TRUE(ref.IsSet());
    EXPECT_EQ(j.lines.back(), "o.OnDestroy");
    EXPECT_EQ(s.ObjectCount(), 0u);
    Frames(s, 2);
    EXPECT_FALSE(ref);
}

TEST(Lifecycle, DestroyingParentDestroysChildrenAndQueueSkipsTheDead) {
    Journal j;
    Scene s;
    SceneObject* p = s.CreateObject("p");
    SceneObject* c = s.CreateObject("c", p);
    c->AddComponent<Recorder>(&j, "c");
    // The child is queued first and then dies at once with its parent, so the queue still holds an
    // entry for an object that is gone.
    s.Destroy(c);
    s.DestroyImmediate(p);
    EXPECT_EQ(s.ObjectCount(), 0u);
    s.Frame(0.016);  // the queued child is already gone: skipped
    // Exactly one OnDestroy shows that the queue did not destroy the child a second time.
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "c.OnDestroy"), 1);
}

// Destroys another object from inside its own Update, while the scene is going through the list
// that object's component is in. The Ref tests false afterwards, so later updates only count.
class Destroyer : public engine::Component {
  public:
    // Components are listed for ticking only if they ask for it, so Update would not be called
    // without this.
    Destroyer() { EnableTicks(engine::kTickUpdate); }
    void Update() override {
        if (victim) scene().DestroyImmediate(victim.Alive());
        ++updates;
    }
    Ref<SceneObject> victim;
    int updates = 0;
};

TEST(Lifecycle, ImmediateDestroyDuringUpdateSkipsTheVictimsTick) {
    Journal j;
    Scene s;
    // Made before the victim, so its Update comes first and the victim's turn in the same pass is
    // still ahead.
    auto* d = s.CreateObject("d")->AddComponent<Destroyer>();
    SceneObject* v = s.CreateObject("v");
    auto* r = v->AddComponent<Recorder>(&j, "v");
    r->logTicks = true;
    Ref<Recorder> rr(r);
    d->victim = v;
    s.Frame(0.016);
    EXPECT_FALSE(rr);
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "v.Update"), 0);
    EXPECT_EQ(j.lines.back(), "v.OnDestroy");
    EXPECT_EQ(d->updates, 1);
}

TEST(Lifecycle, DontDestroyOnLoadKeepsRoots) {
    Scene s;
    SceneObject* keep = s.CreateObject("keep");
    SceneObject* child = s.CreateObject("child", keep);
    s.CreateObject("drop");
    s.DontDestroyOnLoad(child);  // marks its root
    s.ClearForLoad();
    // The mark on the child keeps its whole tree, and only the top of that tree is listed as a
    // root.
    ASSERT_EQ(s.roots().size(), 1u);
    EXPECT_EQ(s.roots()[0]->name, "keep");
}

TEST(Lifecycle, PauseAndQuitReachActiveComponents) {
    Journal j;
    Scene s;
    s.CreateObject("a")->AddComponent<Recorder>(&j, "a");
    SceneObject* off = s.CreateObject("off");
    off->AddComponent<Recorder>(&j, "off");
    off->SetActive(false);
    // Drops the lines from waking and from deactivating "off", leaving only those from pausing and
    // quitting.
    j.Clear();
    s.SetPaused(true);
    // Pausing while already paused is expected to call nothing, hence the single Pause line.
    s.SetPaused(true);
    s.SetPaused(false);
    s.Quit();
    EXPECT_EQ(j.lines, (V{"a.Pause", "a.Resume", "a.Quit"}));
    EXPECT_TRUE(s.quitting());
}

TEST(Lifecycle, IdleComponentsAreNotListed) {
    Scene s;
    struct Idle : engine::Component {};
    for (int i = 0; i < 10; ++i)
        s.CreateObject("i")->AddComponent<Idle>();
    s.CreateObject("r")->AddComponent<Recorder>();
    // The ten idle components asked for no ticks, so the list holds the Recorder alone and they
    // cost nothing per frame.
    EXPECT_EQ(s.TickListSize(engine::kTickUpdate), 1u);
}

TEST(Lifecycle, ReparentKeepsWorldPlacementAndActivation) {
    Journal j;
    Scene s;
    SceneObject* a = s.CreateObject("a");
    a->transform().SetLocalPosition({10, 0, 0});
    a->transform().SetLocalEulerAngles({0, 90, 0});
    SceneObject* b = s.CreateObject("b");
    b->transform().SetLocalPosition({1, 2, 3});
    // With true, the world position is kept and the local one is worked out again under a parent
    // that is both moved and turned. The turn brings rounding, hence the small tolerance.
    b->SetParent(a, true);
    glm::vec3 p = b->transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    // Under an inactive parent the new component stays asleep. Detaching makes b active again, and
    // that wakes it.
    a->SetActive(false);
    b->AddComponent<Recorder>(&j, "b");
    b->SetParent(nullptr);
    EXPECT_EQ(j.lines, (V{"b.Awake", "b.OnEnable"}));
}

TEST(Lifecycle, RenewedSpareWakesOrderedAsIfBuiltThen) {
    // A tree built ahead under an inactive holder, then an object made later; renewed and
    // woken, the spare ticks after it and its ids come after it, its own order kept.
    Journal j;
    Scene s;
    SceneObject* holder = s.CreateObject("holder");
    holder->SetActive(false);
    SceneObject* spare = s.CreateObject("spare", holder);
    auto* first = spare->AddComponent<Recorder>(&j, "spare1");
    SceneObject* child = s.CreateObject("child", spare);
    auto* second = child->AddComponent<Recorder>(&j, "spare2");
    s.Frame(0.001);
    auto* later = s.CreateObject("later")->AddComponent<Recorder>(&j, "later");
    later->logTicks = first->logTicks = second->logTicks = true;
    s.Frame(0.001);
    j.Clear();

    // Renew comes before the reparenting, because it does nothing to a tree that is already awake,
    // as the end of this test shows.
    s.Renew(spare);
    spare->SetParent(nullptr, false);
    EXPECT_EQ(j.lines, (V{"spare1.Awake", "spare1.OnEnable", "spare2.Awake", "spare2.OnEnable"}));
    // New ids are handed out down the tree: the spare, its component, the child, the child's
    // component, all above those of the object made later.
    EXPECT_GT(spare->InstanceId(), later->object().InstanceId());
    EXPECT_LT(spare->InstanceId(), first->InstanceId());
    EXPECT_LT(first->InstanceId(), child->InstanceId());
    EXPECT_LT(child->InstanceId(), second->InstanceId());
    s.Frame(0.001);
    V updates;
    for (auto& l : j.lines)
        if (l.ends_with(".Update")) updates.push_back(l);
    EXPECT_EQ(updates, (V{"later.Update", "spare1.Update", "spare2.Update"}));

    // A woken tree is not renewed: its ids are what its contacts and lists know it by.
    const uint64_t id = spare->InstanceId();
    s.Renew(spare);
    EXPECT_EQ(spare->InstanceId(), id);
}

TEST(Lifecycle, HiddenComponentsWakeIntoReservedListsWithoutAllocating) {
    // Kept spares wake mid-play: with the lists reserved for all the scene holds, waking
    // them, starting them and ticking them allocates nothing.
    Scene s;
    SceneObject* live = s.CreateObject("live");
    // Room for the 40 spares, so that moving them under this object does not grow its list of
    // children.
    live->ReserveChildren(40);
    SceneObject* pool = s.CreateObject("pool");
    pool->SetActive(false);
    std::vector<SceneObject*> spares;
    for (int i = 0; i < 40; ++i) {
        spares.push_back(s.CreateObject("spare", pool));
        // No journal is given, since its growing list of lines would allocate inside the measured
        // part.
        spares.back()->AddComponent<Recorder>();
    }
    // Called once all spares exist, because the lists are sized for the components the scene
    // holds, sleeping ones included.
    s.ReserveTicks();
    spares[0]->SetParent(live);  // one first, for what a first wake meets once
    Frames(s, 2);
    size_t made = testing_support::AllocationsDuring([&] {
        for (size_t i = 1; i < spares.size(); ++i)
            spares[i]->SetParent(live);
        Frames(s, 2);
    });
    EXPECT_EQ(made, 0u);
    int updates = 0;
    for (SceneObject* o : spares)
        updates += o->GetComponent<Recorder>()->updates;
    // The first spare ticks in both pairs of frames, which makes 4; the other 39 tick in the
    // second pair only, 2 each, for 82 in all.
    EXPECT_EQ(updates, 4 + 39 * 2);
}

namespace {
struct Extra {
    virtual ~Extra() = default;
    int value = 7;
};
// The component part is not the first base: its address differs from the object's.
class Mixed : public Extra, public engine::Component {};
class Plain : public engine::Component {};
}  // namespace

TEST(ComponentCast, FindsEachTypeThroughAnyBaseAndAllocatesNothing) {
    Scene s;
    SceneObject* o = s.CreateObject("o");
    auto* mixed = o->AddComponent<Mixed>();
    auto* plain = o->AddComponent<Plain>();
    engine::Component* asMixed = mixed;
    // A precondition: if both addresses were equal, a cast that failed to adjust the pointer would
    // pass unnoticed.
    ASSERT_NE(static_cast<void*>(asMixed), static_cast<void*>(mixed));
    const size_t made = testing_support::AllocationsDuring([&] {
        for (int twice = 0; twice < 2; ++twice) {  // the first cast, then the table's answer
            EXPECT_EQ(engine::ComponentCast<Mixed>(asMixed), mixed);
            // Extra is not a component and sits beside the component part, so reading 7 shows that
            // the pointer was moved to the right base.
            EXPECT_EQ(engine::ComponentCast<Extra>(asMixed)->value, 7);
            EXPECT_EQ(engine::ComponentCast<Mixed>(plain), nullptr);
            EXPECT_EQ(engine::ComponentCast<Plain>(plain), plain);
            // A failed cast gives null, on the second round as on the first.
            EXPECT_EQ(engine::ComponentCast<Plain>(asMixed), nullptr);
        }
    });
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(o->GetComponent<Mixed>(), mixed);
}
