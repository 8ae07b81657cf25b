/*
 * Keeps shared slots through which components reach the game's main objects without searching the
 * scene. Game and Player enter theirs in Awake, while the hub's is filled by whichever component
 * wakes first. The getters return whatever is still alive, so callers must test for null. The
 * remaining helpers cover quit-aware teardown, development logs and a keyboard that a routine
 * watches frame by frame.
 */
#include "core/novra_behaviour.h"

#include "core/cam.h"
#include "core/data_manager.h"
#include "core/game.h"
#include "core/resources_manager.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "services/analytics_manager.h"
#include "services/novra_manager.h"

namespace popjoust {
namespace {
// Non-owning slots; the scene owns the components. Nothing ever clears a slot.
engine::Ref<Game> g_game;
engine::Ref<DataManager> g_dataManager;
engine::Ref<ResourcesManager> g_resourcesManager;
engine::Ref<orlune::NovraManager> g_novraManager;
engine::Ref<Player> g_player;
engine::Ref<Cam> g_cam;

std::string WithContext(const std::string& m, const engine::SceneObject* ctx) {
    return ctx ? m + " (" + ctx->Path() + ")" : m;
}

// Both parameters are taken by value, so the routine keeps its own keyboard and action even if a
// later OpenKeyboard replaces the members.
engine::Routine WatchKeyboard(std::shared_ptr<engine::TouchKeyboard> k,
                              std::function<void(const std::string&)> action) {
    while (k->active())
        co_await engine::NextFrame();
    // Closing the keyboard in any way other than Done drops the text without calling the action.
    if (k->status() == engine::TouchKeyboard::Status::Done && action) action(k->text());
}
}  // namespace

PJ_REGISTER(NovraBehaviour, void) {}
PJ_REGISTER(Player, NovraBehaviour) {}

Game* NovraBehaviour::game() {
    return g_game.Alive();
}
DataManager* NovraBehaviour::dataManager() {
    return g_dataManager.Alive();
}
ResourcesManager* NovraBehaviour::resourcesManager() {
    return g_resourcesManager.Alive();
}
orlune::NovraManager* NovraBehaviour::novraManager() {
    return g_novraManager.Alive();
}

void NovraBehaviour::AddCustomEvent(int key) {
    if (orlune::NovraManager* hub = novraManager())
        if (orlune::AnalyticsManager* analytics = hub->analyticsManager())
            analytics->AddCustomEvent(key, 1);
}
Player* NovraBehaviour::player() {
    return g_player.Alive();
}
Cam* NovraBehaviour::cam() {
    return g_cam.Alive();
}

void NovraBehaviour::SetGame(Game* g) {
    g_game = g;
}
void NovraBehaviour::SetDataManager(DataManager* d) {
    g_dataManager = d;
}
void NovraBehaviour::SetResourcesManager(ResourcesManager* r) {
    g_resourcesManager = r;
}
void NovraBehaviour::SetPlayer(Player* p) {
    g_player = p;
}
void NovraBehaviour::SetCam(Cam* c) {
    g_cam = c;
}
void NovraBehaviour::SetNovraManager(orlune::NovraManager* hub) {
    g_novraManager = hub;
}

void NovraBehaviour::Awake() {
    // If instance() gives null the slot stays empty, and the next component to wake tries again.
    if (!g_novraManager) SetNovraManager(orlune::NovraManager::instance());
}

void NovraBehaviour::OnDestroy() {
    // The flag belongs to this component and is set by its own OnApplicationQuit, so an override
    // of that hook must still call the base.
    if (!isQuitting) OnDestroyNotQuitting();
}

void NovraBehaviour::Display() {
    object().SetActive(true);
}
void NovraBehaviour::Hide() {
    // Acts on the whole scene object, so other components on it are switched off as well.
    object().SetActive(false);
}

float NovraBehaviour::ScreenScaleW() {
    // The cast keeps the fraction: 624 pixels give 0.5. Width and height scale separately, so a
    // 1248 by 1344 screen gives 1.0 and 0.5.
    return static_cast<float>(engine::device::ScreenWidth()) / 1248.0f;
}
float NovraBehaviour::ScreenScaleH() {
    return static_cast<float>(engine::device::ScreenHeight()) / 2688.0f;
}

bool NovraBehaviour::IsTestBuild() {
    return engine::device::IsDevelopmentBuild();
}

void NovraBehaviour::DebugLog(const std::string& message, const engine::SceneObject* context) {
    // The text goes in as an argument, not as the format, so braces in a message are harmless. The
    // path is added only in development builds.
    if (IsTestBuild()) engine::log::Info("{}", WithContext(message, context));
}
void NovraBehaviour::DebugLogWarning(const std::string& message,
                                     const engine::SceneObject* context) {
    if (IsTestBuild()) engine::log::Warn("{}", WithContext(message, context));
}
void NovraBehaviour::DebugLogError(const std::string& message, const engine::SceneObject* context) {
    if (IsTestBuild()) engine::log::Error("{}", WithContext(message, context));
}

void NovraBehaviour::OpenKeyboard(std::function<void(const std::string&)> action,
                                  const std::string& text, engine::KeyboardType keyboardType,
                                  bool autocorrection, bool multiline, bool secure, bool alert,
                                  const std::string& textPlaceholder, int characterLimit) {
    _keyboardAction = std::move(action);
    _keyboard = engine::TouchKeyboard::Open(text, keyboardType, autocorrection, multiline, secure,
                                            alert, textPlaceholder, characterLimit);
    // No keyboard means no routine, and the action is never called. The routine belongs to this
    // component, so hiding its object while the keyboard is open also loses the answer.
    if (_keyboard) StartRoutine(WatchKeyboard(_keyboard, _keyboardAction));
}

void Player::Awake() {
    NovraBehaviour::Awake();
    // The latest Player to wake takes the slot from the one before.
    SetPlayer(this);
}

}  // namespace popjoust
