/*
 * Each camera phase, the brain's hook has the scene's set move the registered cameras' nodes, then
 * picks the live camera, reads its state and writes that, or a blend towards it, into the brain's
 * own transform. Moving comes before picking, so the state shown belongs to the current frame.
 * Damping starts from the pose stored in the camera's node, so noise is added only when State is
 * read and never feeds back into the motion. Enabling a camera registers it and draws a number
 * from the set's counter, which later settles ties of priority.
 */
#include "platform/vcam/virtual_camera.h"

#include <glm/gtc/noise.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "platform/math/portable.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace engine {

PJ_REGISTER(CameraNoise, void) {
    t.Field("amplitudeGain", &CameraNoise::amplitudeGain)
        .Field("frequencyGain", &CameraNoise::frequencyGain)
        .Field("positionAmplitude", &CameraNoise::positionAmplitude)
        .Field("rotationAmplitude", &CameraNoise::rotationAmplitude)
        .Field("frequency", &CameraNoise::frequency);
}
PJ_REGISTER(VirtualCamera, void) {
    t.Field("priority", &VirtualCamera::priority)
        .Field("follow", &VirtualCamera::follow)
        .Field("lookAt", &VirtualCamera::lookAt)
        .Field("followOffset", &VirtualCamera::followOffset)
        .Field("offsetInTargetSpace", &VirtualCamera::offsetInTargetSpace)
        .Field("followDamping", &VirtualCamera::followDamping)
        .Field("lookAtOffset", &VirtualCamera::lookAtOffset)
        .Field("lookAtDamping", &VirtualCamera::lookAtDamping)
        .Field("fieldOfView", &VirtualCamera::fieldOfView);
}
PJ_REGISTER(CameraBrain, void) {
    t.Field("blendTime", &CameraBrain::blendTime)
        .Field("blendAroundTarget", &CameraBrain::blendAroundTarget);
}

namespace {
// Fraction of a gap closed in `dt` when 99% of it closes in `dampTime`.
float DampFactor(float dampTime, float dt) {
    // The negated test also catches NaN. With no damping time the gap closes at once, even when dt
    // is 0.
    if (!(dampTime > 0)) return 1.0f;
    if (!(dt > 0)) return 0.0f;
    constexpr float kLn100 = 4.605170186f;
    // With dampTime 0.5, a dt of 0.25 closes 0.9 of the gap and a second one leaves 0.1 * 0.1 =
    // 0.01, the same as one step of 0.5. The frame rate thus does not change how fast a resting
    // target is reached.
    return 1.0f - portable::Exp(-kLn100 / dampTime * dt);
}

float EaseInOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Slope is zero at both ends: 0.25 gives 0.156, 0.5 gives 0.5.
    return t * t * (3.0f - 2.0f * t);
}

glm::quat LookRotation(const glm::vec3& dir, const glm::quat& fallback) {
    float len = glm::length(dir);
    // A target at the camera's own position gives no direction, and dividing by its length would
    // yield NaN.
    if (len < 1e-6f) return fallback;
    glm::vec3 f = dir / len;
    glm::vec3 up(0, 1, 0);
    // Within about 0.8 degrees of vertical the cross product with Y nearly vanishes, so Z stands
    // in as up.
    if (std::fabs(glm::dot(f, up)) > 0.9999f) up = glm::vec3(0, 0, 1);
    // Left-handed, +Z forward: columns are right, up, forward.
    glm::vec3 r = glm::normalize(glm::cross(up, f));
    glm::vec3 u = glm::cross(f, r);
    return glm::quat_cast(glm::mat3(r, u, f));
}

float Channel(double phase, float seed) {
    // Wrapped while still a double, so a phase grown large over a long session keeps its fine
    // steps when narrowed to float.
    return glm::perlin(glm::vec2(static_cast<float>(std::fmod(phase, 4096.0)), seed));
}
}  // namespace

// ---- noise -----------------------------------------------------------------------

void CameraNoise::Advance(float dt) {
    // The phase is summed up rather than computed from total time, so changing a gain alters the
    // speed from here on without a jump. A non-finite dt would spoil the sum for good.
    if (dt > 0 && std::isfinite(dt)) phase_ += double(dt) * frequency * frequencyGain;
}

glm::vec3 CameraNoise::positionOffset() const {
    // Every axis reads the noise at its own seed, and rotationOffset uses three others, so the
    // axes do not move in step.
    glm::vec3 n(Channel(phase_, 1.7f), Channel(phase_, 11.3f), Channel(phase_, 23.9f));
    return n * positionAmplitude * amplitudeGain;
}

glm::vec3 CameraNoise::rotationOffset() const {
    glm::vec3 n(Channel(phase_, 37.1f), Channel(phase_, 51.7f), Channel(phase_, 67.3f));
    return n * rotationAmplitude * amplitudeGain;
}

// ---- virtual camera --------------------------------------------------------------

void VirtualCamera::SetPriority(int p) {
    priority = p;
    // A new number is drawn even if the priority is unchanged, which puts this camera ahead of its
    // equals.
    raisedAt_ = scene().Service<VirtualCameraSet>().NextRaise();
}

CameraNoise* VirtualCamera::noise() const {
    return object().GetComponent<CameraNoise>();
}

void VirtualCamera::OnEnable() {
    auto& set = scene().Service<VirtualCameraSet>();
    set.Add(this);
    raisedAt_ = set.NextRaise();
    snap_ = true;
}

void VirtualCamera::OnDisable() {
    if (auto* set = scene().FindService<VirtualCameraSet>()) set->Remove(this);
}

void VirtualCamera::UpdateCamera(float dt) {
    Transform& t = transform();
    glm::vec3 pos = t.position();
    glm::quat rot = t.rotation();
    if (SceneObject* f = follow.Alive()) {
        const Transform& ft = f->transform();
        // For a target turned 90 degrees about Y, the offset (0, 3, -6) becomes (-6, 3, 0) and
        // stays behind it.
        glm::vec3 offset = offsetInTargetSpace ? ft.rotation() * followOffset : followOffset;
        glm::vec3 desired = ft.position() + offset;
        if (snap_) {
            pos = desired;
        } else {
            glm::vec3 gap = desired - pos;
            for (int i = 0; i < 3; ++i)
                pos[i] += gap[i] * DampFactor(followDamping[i], dt);
        }
    }
    if (SceneObject* l = lookAt.Alive()) {
        glm::vec3 target = l->transform().position() + lookAtOffset;
        // Aims from the position just computed, not the node's old one, so the aim fits where the
        // camera ends up this frame.
        glm::quat desired = LookRotation(target - pos, rot);
        rot = snap_ ? desired : portable::Slerp(rot, desired, DampFactor(lookAtDamping, dt));
    }
    t.SetPositionAndRotation(pos, rot);
    if (CameraNoise* n = noise()) n->Advance(dt);
    snap_ = false;
}

CameraState VirtualCamera::State() const {
    CameraState s;
    const Transform& t = transform();
    s.position = t.position();
    s.rotation = t.rotation();
    s.fieldOfView = fieldOfView;
    if (CameraNoise* n = noise(); n && n->amplitudeGain != 0) {
        // The shift must come before the tilt below, as it runs along the axes of the unshaken
        // rotation.
        s.position += s.rotation * n->positionOffset();
        s.rotation = s.rotation * EulerToQuat(n->rotationOffset());
    }
    return s;
}

// ---- camera set ------------------------------------------------------------------

void VirtualCameraSet::Add(VirtualCamera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}

void VirtualCameraSet::Remove(VirtualCamera* c) {
    std::erase(cameras_, c);
}

void VirtualCameraSet::UpdateAll(float dt) {
    int64_t frame = scene_.clock().frameCount();
    // A second brain or a manual call in the same frame would otherwise apply the damping twice.
    if (frame == updatedFrame_) return;
    updatedFrame_ = frame;
    // Handles, as an update may destroy a camera; the list keeps its storage (once a frame).
    held_.assign(cameras_.begin(), cameras_.end());
    // A camera enabled during this loop is not in held_ and gets its first update next frame.
    for (auto& r : held_)
        if (VirtualCamera* c = r.Alive()) c->UpdateCamera(dt);
    held_.clear();
}

// ---- brain -----------------------------------------------------------------------

void CameraBrain::OnEnable() {
    hook_ = scene().AddPhaseHook(Phase::Cameras, [this] { ManualUpdate(Time::deltaTime()); });
}

void CameraBrain::OnDisable() {
    scene().RemovePhaseHook(hook_);
    hook_ = 0;
}

VirtualCamera* CameraBrain::PickLive() const {
    VirtualCamera* best = nullptr;
    auto* set = scene().FindService<VirtualCameraSet>();
    if (!set) return nullptr;
    for (VirtualCamera* c : set->cameras()) {
        if (!c->isActiveAndEnabled()) continue;
        // Of priorities 10, 10 and 5 with numbers 3, 5 and 9, the second wins: the number counts
        // only among equals.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->raisedAt() > best->raisedAt()))
            best = c;
    }
    return best;
}

void CameraBrain::ManualUpdate(float dt) {
    if (auto* set = scene().FindService<VirtualCameraSet>()) set->UpdateAll(dt);
    VirtualCamera* live = PickLive();
    // With no live camera the transform and output keep their last values, and a running blend
    // stands still.
    if (!live) return;
    if (live != live_.Alive()) {
        // The very first output cuts, as there is nothing to blend from.
        if (hasOutput_ && blendTime > 0) {
            // Blending from a blend freezes where it was; otherwise the old camera keeps
            // moving while it fades out.
            from_ = blending() ? nullptr : live_;
            // Taken even when from_ is set, since the old camera may be destroyed or disabled
            // before the blend ends.
            fromSnapshot_ = output_;
            blendElapsed_ = 0;
            blendDuration_ = blendTime;
        } else {
            from_ = nullptr;
            blendElapsed_ = blendDuration_ = 0;
        }
        live_ = live;
    } else if (blending()) {
        // Skipped in the update that starts a blend, so that one still shows weight 0.
        blendElapsed_ += std::max(0.0f, dt);
    }
    CameraState to = live->State();
    if (blending()) {
        VirtualCamera* from = from_.Alive();
        CameraState a = from && from->isActiveAndEnabled() ? from->State() : fromSnapshot_;
        // blending() holds only for a duration above zero, so the division is defined.
        float w = EaseInOut(blendElapsed_ / blendDuration_);
        SceneObject* pivot = blendAroundTarget ? live->follow.Alive() : nullptr;
        if (pivot) {
            // Around the target: the distance and the aim point move straight, the
            // direction from the target turns, so the target never leaves the picture.
            glm::vec3 t = pivot->transform().position();
            glm::vec3 ra = a.position - t, rb = to.position - t;
            float la = glm::length(ra), lb = glm::length(rb);
            // Offsets (6, 0, 0) and (0, 0, 6) meet halfway at distance 6; a straight mix would
            // pass at 4.24. If either offset is near zero there is no direction to turn, and the
            // small upward nudge gives normalize a length even when both are.
            glm::vec3 dir =
                la > 1e-4f && lb > 1e-4f
                    ? portable::Slerp(glm::quat(1, 0, 0, 0), glm::rotation(ra / la, rb / lb), w) *
                          (ra / la)
                    : glm::normalize(glm::mix(ra, rb, w) + glm::vec3(0, 1e-4f, 0));
            output_.position = t + dir * (la + (lb - la) * w);
            // Each aim point lies as far ahead of its camera as the target is away, so two cameras
            // that both look at the target keep the aim on it throughout.
            glm::vec3 aimA = a.position + a.rotation * glm::vec3(0, 0, la);
            glm::vec3 aimB = to.position + to.rotation * glm::vec3(0, 0, lb);
            output_.rotation = LookRotation(glm::mix(aimA, aimB, w) - output_.position,
                                            portable::Slerp(a.rotation, to.rotation, w));
        } else {
            output_.position = glm::mix(a.position, to.position, w);
            output_.rotation = portable::Slerp(a.rotation, to.rotation, w);
        }
        output_.fieldOfView = a.fieldOfView + (to.fieldOfView - a.fieldOfView) * w;
    } else {
        output_ = to;
    }
    hasOutput_ = true;
    transform().SetPositionAndRotation(output_.position, output_.rotation);
}

}  // namespace engine
