/*
 * Keeps two sets of callbacks per product id, one for success and one for failure, and runs the
 * matching set when the store answers. Purchases and restores both end in OnPurchaseResult, so a
 * restored product triggers the same listeners as a new purchase. Listeners must be added before
 * the answer comes, because results are not kept for later ones.
 */
#include "services/minor/in_app_manager.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/store.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(InAppManager, BaseManager) {}

void InAppManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    // The advertising service's remove-ads button buys through this store.
    engine::Ref<InAppManager> self = this;
    // The hook is static and can outlive this object, so it holds a weak reference and does
    // nothing once the object is gone.
    AdsManager::buyProduct = [self](const std::string& product) {
        if (InAppManager* m = self.Alive()) m->BuyProductID(product);
    };
}

void InAppManager::DebugLog(const std::string& msg) const {
    NovraManager* hub = novraManager();
    if (hub && hub->novraConfig.InappDebug) engine::log::Debug("[Orlune - Inapps] {}", msg);
}

int InAppManager::AddListener(const std::string& productId, Listener onPurchase,
                              bool purchaseSucceeded) {
    // Both maps share one counter, so an id is not reused between products or outcomes; removal
    // still needs the product and outcome the listener was added with.
    const int id = _nextId++;
    Map(purchaseSucceeded)[productId].byId[id] = std::move(onPurchase);
    return id;
}

void InAppManager::RemoveListener(const std::string& productId, int listenerId,
                                  bool purchaseSucceeded) {
    auto& m = Map(purchaseSucceeded);
    if (auto it = m.find(productId); it != m.end()) it->second.byId.erase(listenerId);
}

void InAppManager::RemoveAllListener(const std::string& productId, bool purchaseSucceeded) {
    auto& m = Map(purchaseSucceeded);
    if (auto it = m.find(productId); it != m.end()) it->second.byId.clear();
}

bool InAppManager::HasListener(const std::string& productId, bool purchaseSucceeded) const {
    const auto& m = purchaseSucceeded ? _onPurchased : _onPurchaseFailed;
    // Tells whether the entry exists, not whether it holds listeners: removing them leaves an
    // emptied entry, and the answer stays true.
    return m.count(productId) > 0;
}

void InAppManager::BuyProductID(const std::string& productId) {
    DebugLog("buying " + productId);
    engine::Ref<InAppManager> self = this;
    engine::sdk::Store::Get().Purchase(productId, [self](const engine::sdk::PurchaseResult& r) {
        if (InAppManager* m = self.Alive()) m->OnPurchaseResult(r);
    });
}

void InAppManager::BuyProductIDAdsRemove() {
    NovraManager* hub = novraManager();
    BuyProductID(hub ? hub->novraConfig.InAppRemoveAds : "");
}

void InAppManager::RestorePurchases() {
    DebugLog("restoring purchases");
    engine::Ref<InAppManager> self = this;
    engine::sdk::Store::Get().Restore([self](const engine::sdk::PurchaseResult& r) {
        if (InAppManager* m = self.Alive()) m->OnPurchaseResult(r);
    });
}

void InAppManager::OnPurchaseResult(const engine::sdk::PurchaseResult& r) {
    DebugLog(r.productId + (r.success ? " bought" : " not bought: " + r.error));
    auto& m = Map(r.success);
    auto it = m.find(r.productId);
    // For a product without an entry the result goes no further than the debug log.
    if (it == m.end()) return;
    // A listener may add or remove listeners: call the ones there when the answer came.
    std::map<int, Listener> listeners = it->second.byId;
    // Runs in the order of adding, since ids grow. If listener 1 removes listener 2, 2 still runs
    // this time; one added now waits for the next result.
    for (auto& [id, fn] : listeners)
        if (fn) fn();
}

std::string InAppManager::GetProductPrice(const std::string& productId) const {
    return engine::sdk::Store::Get().Price(productId);
}

bool InAppManager::IsProductIdValid(const std::string&) const {
    return true;
}

}  // namespace orlune
