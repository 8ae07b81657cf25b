/*
 * Simulates a store whose purchases end at once or wait for the player, depending on the outcome
 * setting. A waiting purchase is held as a pending product and callback while a sheet is shown;
 * the sheet's buttons reach Confirm or Cancel, and both settle it through Close. Finish is the
 * common end of forced and confirmed purchases: it journals the result, updates the owned set and
 * queues the answer. That journal is also the storage, since the owned set is rebuilt from its
 * successful results on first use.
 */
#include "platform/sdk/store.h"

#include <fstream>
#include <set>

#include "platform/assets/template.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"
#include "platform/sdk/ad_screen.h"
#include "platform/sdk/sdk_common.h"
#include "platform/ui/controls.h"

namespace engine::sdk {
namespace {
constexpr const char* kStoreJournal = "store.jsonl";
constexpr const char* kPrice = "2.99 USD";

using screen::Json;
using screen::Label;
using screen::Rect;

// Builds the sheet as a card along the bottom edge, 980 high. The two buttons are centred at -280
// and 280 and are 500 wide, so they span -530 to -30 and 30 to 530, leaving a gap of 60. OpenSheet
// finds them by their node names, so renaming one here means changing its path there.
Json SheetNode(const std::string& productId) {
    Json card = screen::Card(
        Rect({0, 0}, {1, 0}, {0.5, 0}, {0, 980}, {0, 0}),
        {Label("Store", "STORE", 64, "#B8C0CC",
               Rect({0, 1}, {1, 1}, {0.5, 1}, {-80, 100}, {0, -50})),
         Label("Title", "Confirm your purchase", 84, "#1B2A4A",
               Rect({0, 1}, {1, 1}, {0.5, 1}, {-80, 130}, {0, -160})),
         Label("Product", productId, 56, "#1B2A4A",
               Rect({0, 1}, {1, 1}, {0.5, 1}, {-80, 90}, {0, -310}), "@Fonts/Quicksand-Bold"),
         Label("Price", kPrice, 96, "#1B2A4A",
               Rect({0, 1}, {1, 1}, {0.5, 1}, {-80, 130}, {0, -410})),
         screen::TextButton("Buy", "BUY", "#3DDC84",
                            Rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {500, 190}, {-280, 110})),
         screen::TextButton("Cancel", "CANCEL", "#B8C0CC",
                            Rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {500, 190}, {280, 110}))});
    return screen::Overlay("StoreSheet", 11000, "#1B2A4AAA", Json::array({card}));
}

class StoreSimulation final : public SimulatedStore {
  public:
    StoreOutcome& outcome() override { return outcome_; }

    void Purchase(const std::string& productId, Callback done) override {
        AppendJournal(kStoreJournal, {{"call", "purchase"}, {"product", productId}});
        // This refusal bypasses Finish, so no result line is written and the product and callback
        // of the open purchase stay untouched.
        if (!pending_.empty()) return Answer(done, {productId, false, "purchase in progress"});
        if (outcome_ == StoreOutcome::Succeed) return Finish(productId, done, true, "");
        if (outcome_ == StoreOutcome::Fail)
            return Finish(productId, done, false, "payment declined");
        pending_ = productId;
        done_ = std::move(done);
        OpenSheet(productId);
    }
    void Restore(Callback done) override {
        AppendJournal(kStoreJournal, {{"call", "restore"}});
        // Each owned product gets its own queued answer; with nothing owned, the callback is never
        // called.
        for (const std::string& p : Owned())
            Answer(done, {p, true, ""});
    }
    std::string Price(const std::string& productId) const override {
        return productId.empty() ? "" : kPrice;
    }

    bool SheetOpen() const override { return !pending_.empty(); }
    bool Confirm() override { return Close(true); }
    bool Cancel() override { return Close(false); }

  private:
    void Answer(const Callback& done, PurchaseResult r) {
        // The callback and result are copied into the queued closure, so they outlive this call
        // and the caller never gets its answer from inside Purchase or Restore.
        if (done) Post([done, r] { done(r); });
    }
    void Finish(const std::string& productId, const Callback& done, bool ok,
                const std::string& error) {
        AppendJournal(kStoreJournal, {{"call", "result"},
                                      {"product", productId},
                                      {"result", ok ? "success" : "failure"},
                                      {"error", error}});
        // The result line is already on disk here. If this is the first use of Owned, it reads
        // that line back and the insert adds a duplicate, which the set ignores.
        if (ok) Owned().insert(productId);
        Answer(done, {productId, ok, error});
    }
    bool Close(bool ok) {
        if (pending_.empty()) return false;
        if (SceneObject* o = sheet_.Alive()) Destroy(o);
        sheet_ = nullptr;
        // The pending product and callback are cleared before Finish, so the store is ready for
        // another purchase by the time the answer arrives. The explicit clear is needed because a
        // moved-from string has no guaranteed content, and an empty pending_ is what marks the
        // sheet as closed.
        std::string product = std::move(pending_);
        pending_.clear();
        Finish(product, std::exchange(done_, nullptr), ok, ok ? "" : "cancelled");
        return true;
    }
    void OpenSheet(const std::string& productId) {
        // Without a current scene nothing is drawn, but the purchase stays pending and Confirm or
        // Cancel can still settle it from code.
        if (!Scene::HasCurrent()) return;
        SceneObject* o = InstantiateJson(SheetNode(productId), "StoreSheet");
        if (!o) return;
        Scene::Current().DontDestroyOnLoad(o);
        auto wire = [o](const char* path, auto fn) {
            if (SceneObject* b = o->Find(path))
                if (auto* button = b->GetComponent<Button>()) button->onClick.Add(o, fn);
        };
        // The handlers look the store up when clicked instead of capturing this, so a click after
        // another store was installed finds null and does nothing.
        wire("Panel/Card/Buy", [] {
            if (auto* s = SimulatedStore::Current()) s->Confirm();
        });
        wire("Panel/Card/Cancel", [] {
            if (auto* s = SimulatedStore::Current()) s->Cancel();
        });
        sheet_ = o;
    }
    /// What this install bought: read once from the journal, then kept up to date.
    std::set<std::string>& Owned() {
        if (!ownedRead_) {
            ownedRead_ = true;
            std::ifstream f(JournalPath(kStoreJournal));
            for (std::string line; std::getline(f, line);) {
                // With exceptions turned off, a damaged line parses to a discarded value, fails
                // is_object and is skipped. Purchase and restore lines, and failed results, are
                // passed over too.
                auto j = nlohmann::json::parse(line, nullptr, false);
                if (j.is_object() && j.value("call", "") == "result" &&
                    j.value("result", "") == "success" && j.contains("product") &&
                    j["product"].is_string())
                    owned_.insert(j["product"].get<std::string>());
            }
        }
        return owned_;
    }

    StoreOutcome outcome_ = StoreOutcome::AskPlayer;
    std::string pending_;
    Callback done_;
    Ref<SceneObject> sheet_;
    std::set<std::string> owned_;
    bool ownedRead_ = false;
};

using StoreSlot = SdkSlot<Store, StoreSimulation>;
}  // namespace

Store& Store::Get() {
    return StoreSlot::Get();
}

void Store::Install(std::unique_ptr<Store> store) {
    StoreSlot::Install(std::move(store));
}

SimulatedStore* SimulatedStore::Current() {
    return StoreSlot::As<SimulatedStore>();
}

}  // namespace engine::sdk
