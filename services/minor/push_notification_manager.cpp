/*
 * Registers with the hub so that callers can reach it, and accepts deletion requests without
 * acting on them.
 */
#include "services/minor/push_notification_manager.h"

#include "platform/reflect/type_registry.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(PushNotificationManager, BaseManager) {}

void PushNotificationManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
}

void PushNotificationManager::DeleteNotification(const std::string&) {}

}  // namespace orlune
