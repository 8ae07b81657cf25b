#pragma once
// Store purchases. The simulated store opens a purchase sheet that the player confirms or
// cancels (tests can force the outcome), remembers what this install bought in its journal
// "store.jsonl" and restores it. Answers arrive through sdk::Pump().
#include <functional>
#include <memory>
#include <string>

namespace engine::sdk {

/// The end of a purchase or of a restored product.
struct PurchaseResult {
    std::string productId;
    bool success = false;
    std::string error;  ///< "cancelled", "purchase in progress", "payment declined"...
};

/// How the simulated store ends a purchase.
enum class StoreOutcome {
    AskPlayer,  ///< the sheet waits for Buy or Cancel
    Succeed,    ///< every purchase succeeds at once
    Fail,       ///< every purchase is declined at once
};

class Store {
  public:
    using Callback = std::function<void(const PurchaseResult&)>;
    virtual ~Store() = default;
    static Store& Get();
    /// Replaces the store (a platform binding, or a test double); null restores the simulation.
    static void Install(std::unique_ptr<Store> store);

    /// Starts buying `productId`; `done` runs once on the main thread. A purchase started while
    /// another is open fails with "purchase in progress".
    virtual void Purchase(const std::string& productId, Callback done) = 0;
    /// Calls `done` once for every product this install owns.
    virtual void Restore(Callback done) = 0;
    /// The price shown to the player, "" when the store does not know the product.
    virtual std::string Price(const std::string& productId) const = 0;
};

/// The simulated store's controls (tests, the purchase sheet).
class SimulatedStore : public Store {
  public:
    /// The running simulation, or null when another store is installed.
    static SimulatedStore* Current();
    virtual StoreOutcome& outcome() = 0;
    /// The purchase sheet is open.
    virtual bool SheetOpen() const = 0;
    /// The player's answers on the open sheet; false when no sheet is open.
    virtual bool Confirm() = 0;
    virtual bool Cancel() = 0;
};

}  // namespace engine::sdk
