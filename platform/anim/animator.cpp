/*
 * Plays an AnimatorController's state machine on a scene object and writes the resulting pose to
 * the bound nodes. Each Update advances the time in the current state, fires the events passed,
 * moves a running fade on, checks transitions and then writes the pose. Play, CrossFade and Take
 * all change state through Enter, which raises serial_ so that a change made inside an event call
 * is noticed in mid-frame. The arrays bindings_, pose_, snapshot_ and target_ share the index of
 * the controller's bindings, and params_ that of its parameters.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animation_events.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace engine {

PJ_REGISTER(Animator, void) {
    t.Field("controller", &Animator::controller).Field("speed", &Animator::speed);
}

namespace {
// A very short looping clip under a high speed must not stall a frame.
constexpr int kMaxLoopsPerFrame = 64;

// Negative, NaN and infinite input all give 0, so a bad speed freezes playback and a bad fade time
// becomes a direct jump.
float NonNegative(float v) {
    return std::isfinite(v) && v > 0 ? v : 0.0f;
}
}  // namespace

Animator::Animator() {
    EnableTicks(kTickUpdate);
}

void Animator::SetController(std::shared_ptr<AnimatorController> c) {
    // Bind runs even for the controller already in use, so this also resets the parameters and
    // restarts the default state.
    controller = std::move(c);
    Bind();
}

// controller is a registered field and can change without SetController, so the setters, Play,
// CrossFade and Update compare it with bound_ first. The const getters cannot rebind; until a
// rebind they return the new controller's defaults.
void Animator::EnsureBound() {
    if (controller != bound_) Bind();
}

void Animator::RestoreRest() {
    for (const Binding& b : bindings_) {
        SceneObject* o = b.node.Alive();
        if (!o) continue;
        Transform& tr = o->transform();
        if (b.property == AnimProperty::Position)
            tr.SetLocalPosition(b.restValue);
        else if (b.property == AnimProperty::Rotation)
            tr.SetLocalRotation(b.restRotation);
        else
            tr.SetLocalScale(b.restValue);
    }
}

void Animator::Bind() {
    // Must come before the clear, since the rest values live in bindings_. Otherwise the nodes
    // would keep their animated pose and Resolve would record it as their rest pose.
    RestoreRest();
    bindings_.clear();
    params_.clear();
    bound_ = controller;
    state_ = -1;
    time_ = 0;
    fading_ = false;
    endFired_ = false;
    ++serial_;
    if (!bound_) return;
    // One entry for each parameter in the controller's order, so an index from Param fits params_.
    // A trigger starts unset whatever its default says.
    for (const AnimParamDef& p : bound_->parameters)
        params_.push_back(p.type == AnimParamType::Trigger ? 0.0f : p.defaultValue);
    Resolve();
    if (!bound_->states.empty()) state_ = bound_->defaultState;
}

void Animator::Resolve() {
    RestoreRest();
    bindings_.clear();
    if (!bound_) return;
    bindings_.resize(bound_->bindings.size());
    pose_.resize(bindings_.size());
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const AnimBinding& def = bound_->bindings[i];
        Binding& b = bindings_[i];
        b.property = def.property;
        SceneObject* o = def.path.empty() ? &object() : object().Find(def.path);
        if (!o) {
            log::Warn("{}: no node '{}' under {} for the animator, its curves are skipped",
                      bound_->path, def.path, object().Path());
            // The slot stays, without a node, because the states' curveBindings refer to bindings
            // by index. ApplyPose and RestoreRest pass over it.
            continue;
        }
        b.node = o;
        b.restValue = def.property == AnimProperty::Scale ? o->transform().localScale()
                                                          : o->transform().localPosition();
        b.restRotation = o->transform().localRotation();
        pose_[i].value = b.restValue;
        pose_[i].rotation = b.restRotation;
    }
    snapshot_ = pose_;
    target_ = pose_;
}

void Animator::WarnOnce(std::string_view what, std::string_view name) const {
    // The newline keeps the two parts apart, so different pairs do not run together into one key.
    // Bind leaves warned_ alone, so a new controller does not repeat old warnings.
    std::string key = std::string(what) + '\n' + std::string(name);
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(std::move(key));
    log::Warn("Animator on {} ({}): {} '{}'", object().Path(),
              controller ? controller->path : std::string("no controller"), what, name);
}

// Returns the parameter's index, or -1 after a warning. Two types are accepted so that GetBool can
// read triggers too; other callers pass the same type twice. The index comes from controller, so
// it fits params_ only while bound_ equals controller.
int Animator::Param(std::string_view name, AnimParamType a, AnimParamType b, const char* op) const {
    if (!controller) {
        WarnOnce("no controller for parameter", name);
        return -1;
    }
    int i = controller->FindParameter(name);
    if (i < 0) {
        WarnOnce("no parameter", name);
        return -1;
    }
    AnimParamType t = controller->parameters[size_t(i)].type;
    if (t != a && t != b) {
        WarnOnce(std::string(op) + " does not apply to parameter", name);
        return -1;
    }
    return i;
}

void Animator::SetBool(std::string_view name, bool value) {
    EnsureBound();
    int i = Param(name, AnimParamType::Bool, AnimParamType::Bool, "SetBool");
    if (i >= 0) params_[size_t(i)] = value ? 1.0f : 0.0f;
}

bool Animator::GetBool(std::string_view name) const {
    int i = Param(name, AnimParamType::Bool, AnimParamType::Trigger, "GetBool");
    if (i < 0) return false;
    float v =
        bound_ == controller ? params_[size_t(i)] : controller->parameters[size_t(i)].defaultValue;
    return v > 0.5f;
}

void Animator::SetTrigger(std::string_view name) {
    EnsureBound();
    int i = Param(name, AnimParamType::Trigger, AnimParamType::Trigger, "SetTrigger");
    if (i >= 0) params_[size_t(i)] = 1.0f;
}

void Animator::ResetTrigger(std::string_view name) {
    EnsureBound();
    int i = Param(name, AnimParamType::Trigger, AnimParamType::Trigger, "ResetTrigger");
    if (i >= 0) params_[size_t(i)] = 0.0f;
}

void Animator::SetFloat(std::string_view name, float value) {
    EnsureBound();
    int i = Param(name, AnimParamType::Float, AnimParamType::Float, "SetFloat");
    if (i < 0) return;
    // A NaN would fail both Greater and Less conditions; the previous value stays instead.
    if (!std::isfinite(value)) {
        WarnOnce("non-finite value refused for parameter", name);
        return;
    }
    params_[size_t(i)] = value;
}

float Animator::GetFloat(std::string_view name) const {
    int i = Param(name, AnimParamType::Float, AnimParamType::Float, "GetFloat");
    if (i < 0) return 0;
    return bound_ == controller ? params_[size_t(i)]
                                : controller->parameters[size_t(i)].defaultValue;
}

void Animator::Play(std::string_view state, float normalizedTime) {
    EnsureBound();
    int s = bound_ ? bound_->FindState(state) : -1;
    if (s < 0) {
        WarnOnce("no state", state);
        return;
    }
    const AnimationClip* clip = bound_->states[size_t(s)].clip;
    double length = clip ? clip->length : 1.0;
    double t = std::max(0.0, double(NonNegative(normalizedTime)) * length);
    // Enter clears endFired_, so it must run before the line that sets it. A clip of length 0 is
    // not counted as past its end there, so its events can still fire once.
    Enter(s, t, 0);
    // Starting at or past the end of a one-shot clip skips its end events too.
    endFired_ = clip && !clip->loop && clip->length > 0 && t >= clip->length;
}

void Animator::CrossFade(std::string_view state, float duration) {
    EnsureBound();
    int s = bound_ ? bound_->FindState(state) : -1;
    if (s < 0) {
        WarnOnce("no state", state);
        return;
    }
    Enter(s, 0, NonNegative(duration));
}

const std::string& Animator::CurrentStateName() const {
    static const std::string kNone;
    if (!bound_ || state_ < 0) return kNone;
    return bound_->states[size_t(state_)].name;
}

// Not wrapped: 2.0 s into a looping 0.8 s clip gives 2.5. A clip of length 0 counts as finished,
// at 1.
float Animator::NormalizedTime() const {
    if (!bound_ || state_ < 0) return 0;
    const AnimationClip* clip = bound_->states[size_t(state_)].clip;
    // A state without a clip counts as one second long, so exit times still mean something.
    double length = clip ? clip->length : 1.0;
    return length > 0 ? float(time_ / length) : 1.0f;
}

void Animator::Enter(int state, double time, float fade) {
    if (fade > 0 && !bindings_.empty()) {
        // pose_ is the last blended pose, so a fade that interrupts another starts from what is on
        // screen, not from either state's own pose.
        snapshot_ = pose_;
        fading_ = true;
        fadeDuration_ = fade;
        fadeElapsed_ = 0;
    } else {
        fading_ = false;
    }
    state_ = state;
    time_ = time;
    endFired_ = false;
    // Counts entries rather than states, so Fire also notices when a call restarts the same state.
    ++serial_;
}

float Animator::StateRate() const {
    const AnimState& st = bound_->states[size_t(state_)];
    float rate = NonNegative(speed) * st.speed;
    if (st.speedParameter >= 0) rate *= NonNegative(params_[size_t(st.speedParameter)]);
    return rate;
}

// Returns true only if the caller may go on with its event list: the animator still exists and is
// active, and neither the state entry nor the controller has changed. self is tested before any
// member is read, because the call may have destroyed this object.
bool Animator::Fire(const AnimationEventKey& e) {
    Ref<Animator> self(this);  // tells whether a call destroyed us
    uint64_t serial = serial_;
    bool received = AnimationEvents::Send(object(), e);
    if (!self) return false;
    if (!received) WarnOnce("no receiver for animation event", e.function);
    return serial == serial_ && bound_ == controller && isActiveAndEnabled();
}

// Fires the events in [from, to), so one lying exactly on a frame boundary waits for the next
// frame and does not fire twice. Events at the end of a one-shot clip are handled apart. Returns
// false as soon as Fire does.
bool Animator::FireEvents(double from, double to) {
    const AnimationClip* clip = bound_->states[size_t(state_)].clip;
    if (!clip || clip->events.empty()) return true;
    const std::vector<AnimationEventKey>& events = clip->events;
    const double length = clip->length;
    if (!clip->loop) {
        double hi = std::min(to, length);
        for (const AnimationEventKey& e : events) {
            if (e.time >= length || e.time >= hi) break;  // sorted; end events below
            if (e.time < from) continue;
            if (!Fire(e)) return false;
        }
        if (!endFired_ && to >= length) {
            // Time keeps growing past the end, so the flag stops a repeat. It is set before the
            // calls because one of them may enter a state, and setting it afterwards would mark
            // that new state as ended.
            endFired_ = true;
            for (const AnimationEventKey& e : events)
                if (e.time >= length && !Fire(e)) return false;
        }
        return true;
    }
    // Looping: unwrapped time, one pass per loop covered by [from, to).
    double k = std::floor(from / length);
    // With length 0.8, an event at 0.2 and a step from 0.7 to 1.1, pass 0 skips t = 0.2 and pass 1
    // fires at t = 1.0. Passes beyond the cap lose their events, though time_ has moved the full
    // step.
    for (int loops = 0; loops < kMaxLoopsPerFrame && k * length < to; ++loops, k += 1) {
        double base = k * length;
        for (const AnimationEventKey& e : events) {
            double t = base + e.time;
            if (t < from) continue;
            if (t >= to) break;
            if (!Fire(e)) return false;
        }
    }
    return true;
}

bool Animator::ExitTimeReached(const AnimTransition& t, double from, double to) const {
    const AnimationClip* clip = bound_->states[size_t(state_)].clip;
    double length = clip ? clip->length : 1.0;
    if (length <= 0) return true;
    double a = from / length, b = to / length, e = t.exitTime;
    // A one-shot clip stays past its exit time, so the transition can still be taken later, when
    // its conditions come true.
    if (!clip || !clip->loop) return b >= e;
    // Looping: each e + n (n >= 0) is an exit point, passed when it lies in (a, b].
    if (b < e) return false;
    // Finds the first exit point after a. With e = 0.75, a = 1.5 and b = 1.8, n is 1 and 1.75 is
    // passed; on a next step from 1.8 to 2.1, n is 2 and 2.75 is not.
    double n = std::max(0.0, std::floor(a - e) + 1.0);
    return e + n <= b;
}

// All conditions must hold, and an empty list holds. Triggers are only read here; Take clears
// those of the chosen transition, so a transition that fails does not use them up.
bool Animator::ConditionsHold(const AnimTransition& t) const {
    for (const AnimCondition& c : t.conditions) {
        float v = params_[size_t(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case AnimConditionMode::IsTrue:
            case AnimConditionMode::TriggerSet:
                ok = v > 0.5f;
                break;
            case AnimConditionMode::IsFalse:
                ok = v <= 0.5f;
                break;
            case AnimConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimConditionMode::Less:
                ok = v < c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::Take(const AnimTransition& t) {
    for (const AnimCondition& c : t.conditions)
        if (c.mode == AnimConditionMode::TriggerSet) params_[size_t(c.parameter)] = 0.0f;
    Enter(t.target, 0, t.duration);
}

// Takes at most one transition a frame, the first that passes, with anyState ahead of the state's
// own list; the order in the lists is therefore the priority. Without the self check, a Bool that
// stays true could restart its target state every frame.
void Animator::EvaluateTransitions(double from, double to) {
    for (const AnimTransition& t : bound_->anyState) {
        if (t.target == state_ && !t.canTransitionToSelf) continue;
        if (t.hasExitTime && !ExitTimeReached(t, from, to)) continue;
        if (!ConditionsHold(t)) continue;
        Take(t);
        return;
    }
    for (const AnimTransition& t : bound_->states[size_t(state_)].transitions) {
        if (t.hasExitTime && !ExitTimeReached(t, from, to)) continue;
        if (!ConditionsHold(t)) continue;
        Take(t);
        return;
    }
}

void Animator::ApplyPose() {
    // Starting from rest brings back nodes that the previous state moved and this one has no curve
    // for.
    for (size_t i = 0; i < bindings_.size(); ++i) {
        target_[i].value = bindings_[i].restValue;
        target_[i].rotation = bindings_[i].restRotation;
    }
    const AnimState& st = bound_->states[size_t(state_)];
    if (const AnimationClip* clip = st.clip) {
        // time_ is not wrapped: 1.0 s into a looping 0.8 s clip samples at 0.2 s.
        float t = clip->loop ? float(std::fmod(time_, double(clip->length)))
                             : float(std::min(time_, double(clip->length)));
        for (size_t c = 0; c < clip->curves.size(); ++c) {
            const AnimationCurve& curve = clip->curves[c];
            Pose& p = target_[size_t(st.curveBindings[c])];
            glm::vec3 v = curve.Sample(t);
            // Converted after sampling, so keys blend as angles and 0 to 360 degrees makes a full
            // turn. Fades blend quaternions instead.
            if (curve.property == AnimProperty::Rotation)
                p.rotation = EulerToQuat(v);
            else
                p.value = v;
        }
    }
    // The share of the new state: 0.05 s into a 0.2 s fade it is 0.25. Enter sets fading_ only
    // with a duration above 0, so the division holds.
    float w = fading_ ? std::min(1.0f, fadeElapsed_ / fadeDuration_) : 1.0f;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        Pose p = target_[i];
        if (w < 1.0f) {
            p.value = glm::mix(snapshot_[i].value, p.value, w);
            p.rotation = portable::Slerp(snapshot_[i].rotation, p.rotation, w);
        }
        pose_[i] = p;
        SceneObject* o = bindings_[i].node.Alive();
        if (!o) continue;
        Transform& tr = o->transform();
        // Unchanged values are not written, so idle nodes keep their cached world matrices.
        switch (bindings_[i].property) {
            case AnimProperty::Position:
                if (tr.localPosition() != p.value) tr.SetLocalPosition(p.value);
                break;
            case AnimProperty::Rotation:
                if (tr.localRotation() != p.rotation) tr.SetLocalRotation(p.rotation);
                break;
            case AnimProperty::Scale:
                if (tr.localScale() != p.value) tr.SetLocalScale(p.value);
                break;
        }
    }
}

void Animator::Update() {
    EnsureBound();
    if (state_ < 0) return;
    // Held for the frame: an event call may swap the controller or destroy this animator.
    std::shared_ptr<AnimatorController> hold = bound_;
    Ref<Animator> self(this);
    float dt = scene().clock().deltaTime();
    double from = time_;
    time_ += double(dt) * double(StateRate());
    if (!FireEvents(from, time_)) {
        // self comes first because the other tests read members. Transitions are left for the next
        // frame, as from belongs to the state that was left.
        if (!self || !isActiveAndEnabled() || bound_ != controller || state_ < 0) return;
        ApplyPose();  // a call jumped to another state: show it
        return;
    }
    if (fading_) {
        // Follows the animator's speed but not the state's rate, so fading into a state with speed
        // 0 still finishes. A fade begun by the transitions below starts at 0 and first shows the
        // snapshot unchanged.
        fadeElapsed_ += dt * NonNegative(speed);
        if (fadeElapsed_ >= fadeDuration_) fading_ = false;
    }
    EvaluateTransitions(from, time_);
    ApplyPose();
}

}  // namespace engine
