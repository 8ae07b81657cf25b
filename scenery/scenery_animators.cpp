/*
 * Animates decorative objects by scrolling material offsets and turning transforms a little every
 * frame. The scrolling components find their renderer or materials in Start, or take the renderer
 * from a registered reference, and Update then works on what is still alive. The tread and wheel
 * components compare this frame's position with the last one and share MoveDirection to choose the
 * sign of their motion. The texture scrollers and the propeller run without regard to movement.
 */
#include "scenery/scenery_animators.h"

#include "platform/reflect/type_registry.h"
#include "platform/time/time.h"

namespace popjoust {

PJ_REGISTER(UVscroll, void) {
    t.Field("materialId", &UVscroll::materialId)
        .Field("scrollSpeedX", &UVscroll::scrollSpeedX)
        .Field("scrollSpeedY", &UVscroll::scrollSpeedY)
        .Field("rend", &UVscroll::rend);
}
// The material list and its empty flag are not registered because Start rebuilds both from the
// renderer.
PJ_REGISTER(ScrollOffsetTexture, void) {
    t.Field("_meshRenderer", &ScrollOffsetTexture::_meshRenderer)
        .Field("_speedX", &ScrollOffsetTexture::_speedX)
        .Field("_speedY", &ScrollOffsetTexture::_speedY);
}
PJ_REGISTER(UVMoving, void) {
    t.Field("scrollSpeed", &UVMoving::scrollSpeed)
        .Field("offset", &UVMoving::offset)
        .Field("rend", &UVMoving::rend)
        .Field("OldPosition", &UVMoving::OldPosition)
        .Field("NewPosition", &UVMoving::NewPosition)
        .Field("MainObject", &UVMoving::MainObject)
        .Field("RotationBase", &UVMoving::RotationBase);
}
PJ_REGISTER(WheelsRotate, void) {
    t.Field("SpeedRotate", &WheelsRotate::SpeedRotate)
        .Field("OldPosition", &WheelsRotate::OldPosition)
        .Field("NewPosition", &WheelsRotate::NewPosition)
        .Field("Wheel_Front_L", &WheelsRotate::Wheel_Front_L)
        .Field("Wheel_Front_R", &WheelsRotate::Wheel_Front_R)
        .Field("Wheel_Back_L", &WheelsRotate::Wheel_Back_L)
        .Field("Wheel_Back_R", &WheelsRotate::Wheel_Back_R)
        .Field("RotationBase", &WheelsRotate::RotationBase);
}
PJ_REGISTER(PropellersRotate, void) {
    t.Field("SpeedRotate", &PropellersRotate::SpeedRotate);
}

namespace {
// Movement below this per frame counts as standing still.
constexpr float kMoveThreshold = 0.01f;
}  // namespace

// The world movement is turned into the base's local space and only the sign of z is used, so a
// purely sideways move, with z at 0, counts as forwards.
float MoveDirection(const glm::vec3& delta, const engine::SceneObject* base) {
    if (!base) return 1.0f;
    return base->transform().InverseTransformDirection(delta).z >= 0.0f ? 1.0f : -1.0f;
}

// ---- UVscroll ----------------------------------------------------------------------------

void UVscroll::Start() {
    rend = object().GetComponent<engine::Renderer>();
}

void UVscroll::Update() {
    // The renderer may be gone and materialId is set by hand, so both are checked each frame
    // before the slot is used.
    engine::Renderer* r = rend.Alive();
    if (!r || materialId < 0 || materialId >= r->materialCount()) return;
    // The offset comes from total time and is not accumulated: at time 10 and speed 0.5 it is 5.
    // Components with equal speeds therefore stay in step, and an offset set elsewhere is
    // overwritten.
    auto t = static_cast<float>(engine::Time::time());
    r->material(materialId)
        ->SetTextureOffset("_MainTex", glm::vec2(t * scrollSpeedX, t * scrollSpeedY));
}

// ---- ScrollOffsetTexture -----------------------------------------------------------------

void ScrollOffsetTexture::Start() {
    // Emptied first so that running Start again does not list a material twice, which would double
    // its speed.
    _materials.clear();
    if (engine::MeshRenderer* r = _meshRenderer.Alive())
        for (int i = 0; i < r->materialCount(); ++i)
            if (r->sharedMaterial(i) && r->sharedMaterial(i)->mainTexture)
                _materials.push_back(r->material(i));
    _isMaterialsEmpty = _materials.empty();
}

void ScrollOffsetTexture::Update() {
    if (_isMaterialsEmpty) return;
    // The step is added to each material's current offset, so different starting offsets are kept;
    // speed 0.1 moves the texture by 0.2 in two seconds.
    glm::vec2 step = glm::vec2(_speedX, _speedY) * engine::Time::deltaTime();
    for (auto& m : _materials)
        m->SetTextureOffset("_MainTex", m->GetTextureOffset("_MainTex") + step);
}

// ---- UVMoving ----------------------------------------------------------------------------

void UVMoving::Start() {
    rend = object().GetComponent<engine::Renderer>();
}

void UVMoving::Update() {
    engine::SceneObject* main = MainObject.Alive();
    if (!main) return;
    NewPosition = main->transform().position();
    glm::vec3 d = NewPosition - OldPosition;
    // The threshold applies to distance per frame, so at 60 frames a second the object must cover
    // more than about 0.6 units a second to count as moving.
    if (glm::length(d) > kMoveThreshold) {
        engine::Renderer* r = rend.Alive();
        if (r && r->materialCount() > 0) {
            auto m = r->material(0);
            // Movement supplies only the sign, while the rate comes from scrollSpeed: at 2 and a
            // frame of 0.02 s, y changes by 0.04 however far the object went.
            float s = MoveDirection(d, RotationBase.Alive());
            float y = m->GetTextureOffset("_MainTex").y;
            m->SetTextureOffset("_MainTex",
                                glm::vec2(0.0f, y + s * engine::Time::deltaTime() * scrollSpeed));
        }
    }
    // Stored even when the move was too small, so slow drift does not add up over frames until it
    // passes the threshold.
    OldPosition = NewPosition;
}

// ---- WheelsRotate ------------------------------------------------------------------------

void WheelsRotate::Update() {
    NewPosition = transform().position();
    glm::vec3 d = NewPosition - OldPosition;
    if (glm::length(d) > kMoveThreshold) {
        // At SpeedRotate 360 and a frame of 0.02 s the angle is 7.2, negative when moving
        // backwards.
        float angle =
            MoveDirection(d, RotationBase.Alive()) * SpeedRotate * engine::Time::deltaTime();
        // Empty or destroyed wheel references are skipped, so an object with fewer than four
        // wheels works too.
        for (auto* w : {&Wheel_Front_L, &Wheel_Front_R, &Wheel_Back_L, &Wheel_Back_R})
            if (engine::SceneObject* o = w->Alive())
                o->transform().Rotate(glm::vec3(angle, 0.0f, 0.0f), engine::Space::Self);
    }
    OldPosition = NewPosition;
}

// ---- PropellersRotate --------------------------------------------------------------------

void PropellersRotate::Update() {
    // Scaling by the frame time keeps the spin rate the same at any frame rate.
    transform().Rotate(glm::vec3(0.0f, SpeedRotate * engine::Time::deltaTime(), 0.0f),
                       engine::Space::Self);
}

}  // namespace popjoust
