#include "core/cam.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(Cam, NovraBehaviour) {}

void Cam::Awake() {
    NovraBehaviour::Awake();
    SetCam(this);
}

}  // namespace popjoust
