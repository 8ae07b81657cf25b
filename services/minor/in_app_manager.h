#pragma once
// Store purchases through the platform's store: a purchase's end calls the product's success
// or failure listeners; a restore calls the success listeners of every product owned.
#include <map>
#include <memory>
#include <string>

#include "platform/events/event.h"
#include "services/base_manager.h"

namespace engine::sdk {
struct PurchaseResult;
}

namespace orlune {

class InAppManager : public BaseManager {
  public:
    using Listener = std::function<void()>;

    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    /// Adds `onPurchase` to the product's success (or failure) event; the returned id removes it.
    int AddListener(const std::string& productId, Listener onPurchase,
                    bool purchaseSucceeded = true);
    /// Removes the listener added with that id.
    void RemoveListener(const std::string& productId, int listenerId,
                        bool purchaseSucceeded = true);
    /// Clears that event.
    void RemoveAllListener(const std::string& productId, bool purchaseSucceeded = true);
    /// The product has that event.
    bool HasListener(const std::string& productId, bool purchaseSucceeded = true) const;

    void BuyProductID(const std::string& productId);
    /// Buys the configured remove-ads product.
    void BuyProductIDAdsRemove();
    void RestorePurchases();
    /// The store's price text, "" when it does not know the product.
    std::string GetProductPrice(const std::string& productId) const;
    bool IsProductIdValid(const std::string& productId) const;

    /// Never raised here.
    engine::Event<> OnIAPInit;

  private:
    struct Listeners {
        std::map<int, Listener> byId;
    };
    std::map<std::string, Listeners>& Map(bool succeeded) {
        return succeeded ? _onPurchased : _onPurchaseFailed;
    }
    void DebugLog(const std::string& msg) const;
    void OnPurchaseResult(const engine::sdk::PurchaseResult& r);

    std::map<std::string, Listeners> _onPurchased, _onPurchaseFailed;
    int _nextId = 1;
};

}  // namespace orlune
