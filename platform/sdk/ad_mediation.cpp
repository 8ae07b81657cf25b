/*
 * Simulates ad mediation with outcomes driven by settings and a seeded random generator. A load
 * takes over the unit's pending extras, waits its pumps, then marks the unit ready or reports a
 * failure. A show uses up that readiness, opens a screen through AdScreens and resets the watch
 * clock; the screen's driver then moves the clock with Advance, which queues the reward and may
 * close the ad. Listeners are called from queued functions and not from inside the call that
 * caused them, so a caller has to wait for `loaded` before it shows a unit.
 */
#include "platform/sdk/ad_mediation.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <random>

#include "platform/device/system.h"
#include "platform/log/log.h"
#include "platform/sdk/ad_screen.h"
#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {

const char* FormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "INTER";
        case AdFormat::Rewarded:
            return "REWARDED";
        case AdFormat::Banner:
            return "BANNER";
    }
    return "";
}

class Simulation : public SimulatedAdMediation {
  public:
    /// Answers still queued when the simulation is replaced are dropped.
    void Post(std::function<void()> fn) {
        // alive_ dies with the simulation, so lock() then gives null and fn, which may hold a raw
        // `this`, is skipped. The qualified sdk::Post matters, since a plain Post here would call
        // this method again.
        std::weak_ptr<int> alive = alive_;
        sdk::Post([alive, fn = std::move(fn)] {
            if (alive.lock()) fn();
        });
    }

    SimulatedAdSettings& settings() override { return settings_; }

    void SetSdkKey(const std::string& key) override { sdkKeySet_ = !key.empty(); }
    void SetUserId(const std::string& id) override { userId_ = id; }
    void SetVerboseLogging(bool on) override { verbose_ = on; }
    void Initialize(std::function<void(const AdSdkConfiguration&)> initialised) override {
        Journal({{"call", "initialize"}, {"user", userId_}});
        if (settings_.neverAnswer || !initialised) return;
        // The configuration is worked out now, but answered_ is set on delivery, so the
        // diagnostics say "not started" until the queued function has run.
        AdSdkConfiguration c = Answer();
        Post([this, initialised, c] {
            answered_ = c;
            initialised(c);
        });
    }
    void SetHasUserConsent(bool consent) override {
        consent_ = consent;
        Journal({{"call", "consent"}, {"value", consent}});
    }
    void SetIsAgeRestrictedUser(bool) override {}

    void SetListener(AdFormat f, AdUnitListener l) override { listeners_[f] = std::move(l); }
    void SetLocalExtraParameter(const std::string& unit, const std::string& key,
                                const std::string& value) override {
        // Lines pile up until the unit's next load or banner takes them. Setting the same key
        // twice keeps both lines, in call order.
        pendingExtras_[unit] += key + "=" + value + "\n";
    }

    void LoadInterstitial(const std::string& unit) override { Load(AdFormat::Interstitial, unit); }
    bool IsInterstitialReady(const std::string& unit) override { return Ready(unit); }
    void ShowInterstitial(const std::string& unit) override { Show(AdFormat::Interstitial, unit); }
    void LoadRewarded(const std::string& unit) override { Load(AdFormat::Rewarded, unit); }
    bool IsRewardedReady(const std::string& unit) override { return Ready(unit); }
    void ShowRewarded(const std::string& unit) override { Show(AdFormat::Rewarded, unit); }

    void CreateBanner(const std::string& unit) override {
        bannerUnit_ = unit;
        // Replaces the extras of the previous request, with an empty string if none were set
        // since, so ExtrasOf describes the latest request and not a mixture.
        extras_[unit] = std::move(pendingExtras_[unit]);
        pendingExtras_.erase(unit);
        Journal({{"call", "banner"}, {"unit", unit}});
        if (settings_.neverAnswer) return;
        AdInfo info = Info(AdFormat::Banner, unit);
        Post([this, unit, info] {
            Notify(AdFormat::Banner, &AdUnitListener::loaded, unit, info);
            if (settings_.revenuePerImpression > 0)
                Notify(AdFormat::Banner, &AdUnitListener::revenuePaid, unit, info);
        });
    }
    void SetBannerPlacement(const std::string&, const std::string& placement) override {
        bannerPlacement_ = placement;
    }
    void ShowBanner(const std::string& unit) override {
        if (bannerUnit_.empty()) bannerUnit_ = unit;  // shown before its creation finished
        // One banner exists at a time, so calls that name another unit are ignored.
        if (unit != bannerUnit_) return;
        bannerShown_ = true;
        AdScreens::ShowBanner(true);
    }
    void HideBanner(const std::string& unit) override {
        if (unit != bannerUnit_) return;
        bannerShown_ = false;
        AdScreens::ShowBanner(false);
    }
    bool IsBannerShown(const std::string& unit) override {
        return bannerShown_ && unit == bannerUnit_;
    }
    bool IsFullScreenAdOnScreen() const override {
        // Both tests are needed: showing_ is also set when no screen could be opened because there
        // was no current scene, and then nothing is on screen.
        return !showing_.empty() && AdScreens::FullScreenOpen();
    }
    double MaxAdSeconds() const override {
        // The later of the ad's own end and the moment its close button appears. With 8 s, no
        // auto-close and a button at 5 s this is 8; an auto-close of 2 s makes it 10; a button at
        // 12 s makes it 12.
        double end = settings_.autoCloseSeconds >= 0
                         ? settings_.adSeconds + settings_.autoCloseSeconds
                         : settings_.adSeconds;
        return end > settings_.closeAfterSeconds ? end : settings_.closeAfterSeconds;
    }

    std::string ShowingUnit() const override { return showing_; }
    double Watched() const override { return watched_; }

    void Advance(double seconds) override {
        if (showing_.empty() || seconds <= 0) return;
        // Remembers the state before the step so that the reward is queued once, on the step that
        // crosses the end. With an 8 s ad, going from 7.9 to 8.1 pays out; the next step starts at
        // 8.1 and does not.
        bool wasShort = watched_ < settings_.adSeconds;
        watched_ += seconds;
        if (showingFormat_ == AdFormat::Rewarded && wasShort && watched_ >= settings_.adSeconds) {
            AdInfo info = showingInfo_;
            std::string unit = showing_;
            Post([this, unit, info] {
                Notify(AdFormat::Rewarded, &AdUnitListener::rewardReceived, unit, info);
            });
        }
        // Comes after the reward check so that rewardReceived is queued ahead of hidden when one
        // long step passes both marks. A negative setting leaves closing to TapClose.
        if (settings_.autoCloseSeconds >= 0 &&
            watched_ >= settings_.adSeconds + settings_.autoCloseSeconds)
            Close();
    }
    bool TapClose() override {
        // Uses the same threshold as the screen's close button, so a tap made from code cannot
        // close the ad earlier than a player could.
        if (showing_.empty() || watched_ < settings_.closeAfterSeconds) return false;
        Close();
        return true;
    }
    void TapAd() override {
        if (showing_.empty()) return;
        Journal({{"call", "click"}, {"unit", showing_}});
        // Copied because the ad may be closed, or another one shown, before the queued function
        // runs.
        AdInfo info = showingInfo_;
        std::string unit = showing_;
        AdFormat f = showingFormat_;
        Post([this, f, unit, info] { Notify(f, &AdUnitListener::clicked, unit, info); });
    }
    void TapBanner() override {
        if (!bannerShown_) return;
        AdInfo info = Info(AdFormat::Banner, bannerUnit_);
        std::string unit = bannerUnit_;
        Post(
            [this, unit, info] { Notify(AdFormat::Banner, &AdUnitListener::clicked, unit, info); });
    }
    std::string ExtrasOf(const std::string& unit) const override {
        auto it = extras_.find(unit);
        return it == extras_.end() ? "" : it->second;
    }

    void ShowMediationDebugger() override {
        Journal({{"call", "diagnostics"}});
        AdScreens::OpenDiagnostics(DiagnosticsLines());
    }
    std::vector<std::string> DiagnosticsLines() const override {
        std::vector<std::string> l;
        l.push_back(answered_ ? fmt::format("SDK: started, country {}, consent dialog {}",
                                            answered_->countryCode.empty() ? "unknown"
                                                                           : answered_->countryCode,
                                            answered_->consentDialogState == 1   ? "applies"
                                            : answered_->consentDialogState == 2 ? "does not apply"
                                                                                 : "unknown")
                              : std::string("SDK: not started"));
        l.push_back(fmt::format("SDK key: {}   user consent: {}", sdkKeySet_ ? "set" : "missing",
                                consent_ ? "yes" : "no"));
        // The rates are fractions, so a fill rate of 0.25 prints as 25%.
        l.push_back(fmt::format("Fill {:.0f}%, load failures {:.0f}%, display failures {:.0f}%",
                                settings_.fillRate * 100, settings_.loadFailureRate * 100,
                                settings_.displayFailureRate * 100));
        l.push_back(fmt::format("Banner: {}", bannerUnit_.empty() ? "none"
                                              : bannerShown_      ? "shown"
                                                                  : "hidden"));
        l.push_back("");
        l.push_back(loads_.empty() ? "No load so far" : "Last loads:");
        for (const LoadRecord& r : loads_)
            l.push_back(fmt::format("{} {}: {}", r.format, r.unit, r.result));
        return l;
    }

  private:
    bool Roll(double chance) {
        // Chances at or beyond 0 and 1 return without drawing a number, so they leave the random
        // sequence where it was.
        if (chance <= 0) return false;
        if (chance >= 1) return true;
        return std::uniform_real_distribution<double>(0, 1)(rng_) < chance;
    }
    AdInfo Info(AdFormat f, const std::string& unit) {
        AdInfo a;
        a.adUnitId = unit;
        a.adFormat = FormatName(f);
        a.networkName = settings_.networkName;
        a.networkPlacement = "house_" + std::string(FormatName(f));
        a.placement = f == AdFormat::Banner ? bannerPlacement_ : "";
        // The number grows with each call. Show therefore stores its AdInfo in showingInfo_, so
        // that one ad keeps the same creative id from displayed to hidden.
        a.creativeId = "creative_" + std::to_string(++creatives_);
        a.revenue = settings_.revenuePerImpression;
        return a;
    }
    bool Ready(const std::string& unit) const {
        auto it = ready_.find(unit);
        return it != ready_.end() && it->second;
    }
    /// The configured answer, or the one of the player's region.
    AdSdkConfiguration Answer() const {
        AdSdkConfiguration c = settings_.configuration;
        // A non-zero state is an explicit answer and is returned untouched, country code included.
        // With 0 the configured country code is overwritten by the region's.
        if (c.consentDialogState != 0) return c;
        c.countryCode = settings_.region.empty() ? device::PreferredCountry() : settings_.region;
        std::transform(c.countryCode.begin(), c.countryCode.end(), c.countryCode.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        // Upper case was needed first because IsConsentRegion compares exactly. "de" becomes "DE"
        // and gives 1, "us" becomes "US" and gives 2, and an empty code leaves the state at 0.
        if (!c.countryCode.empty()) c.consentDialogState = IsConsentRegion(c.countryCode) ? 1 : 2;
        return c;
    }
    void Load(AdFormat f, const std::string& unit) {
        extras_[unit] = std::move(pendingExtras_[unit]);
        pendingExtras_.erase(unit);
        Journal({{"call", "load"}, {"format", FormatName(f)}, {"unit", unit}});
        Record(f, unit, "pending");
        // The record made above then stays "pending" and the unit does not become ready.
        if (settings_.neverAnswer) return;
        Later(settings_.loadDelayPumps, [this, f, unit] {
            // The fill is rolled only if the network roll passes, so the chances multiply. With a
            // failure rate of 0.2 and a fill rate of 0.5, 20% of loads end in a network error, 40%
            // in no fill and 40% load.
            if (Roll(settings_.loadFailureRate)) {
                Record(f, unit, "failed: network error");
                Notify(f, &AdUnitListener::loadFailed, unit, std::string("network error"));
            } else if (!Roll(settings_.fillRate)) {
                Record(f, unit, "failed: no fill");
                Notify(f, &AdUnitListener::loadFailed, unit, std::string("no fill"));
            } else {
                ready_[unit] = true;
                Record(f, unit, "loaded");
                Notify(f, &AdUnitListener::loaded, unit, Info(f, unit));
            }
        });
    }
    /// A load starts ("pending") or gets its answer, which replaces the unit's pending line.
    void Record(AdFormat f, const std::string& unit, const std::string& result) {
        // An answer searches from the newest line back for the unit's pending one. If newer loads
        // have already pushed that line out, the answer is appended as a line of its own.
        if (result != "pending")
            for (auto it = loads_.rbegin(); it != loads_.rend(); ++it)
                if (it->unit == unit && it->result == "pending") {
                    it->result = result;
                    return;
                }
        loads_.push_back({FormatName(f), unit, result});
        // The ninth record drops the oldest, which keeps the list at kLoadsKept.
        if (loads_.size() > kLoadsKept) loads_.pop_front();
    }
    void Later(int pumps, std::function<void()> fn) {
        // Each remaining pump costs one more trip through the queue. With 2, the function is
        // posted as Later(1), then as Later(0), which posts fn itself. The lambda is mutable so
        // that fn can be moved along instead of copied.
        if (pumps <= 0) return Post(std::move(fn));
        Post([this, pumps, fn = std::move(fn)]() mutable { Later(pumps - 1, std::move(fn)); });
    }
    void Show(AdFormat f, const std::string& unit) {
        Journal({{"call", "show"}, {"format", FormatName(f)}, {"unit", unit}});
        if (settings_.neverAnswer) {
            // The show still uses up the ad, so the unit needs another load even though no
            // notification follows.
            ready_[unit] = false;
            return;
        }
        AdInfo info = Info(f, unit);
        // The failure roll comes last, so it draws only for a ready unit with no other ad open. A
        // failed attempt also clears readiness, and the caller has to load again.
        if (!Ready(unit) || !showing_.empty() || Roll(settings_.displayFailureRate)) {
            ready_[unit] = false;
            // displayFailed takes three arguments, which Notify's two-argument call cannot serve,
            // so it is checked and called directly.
            Post([this, f, unit, info] {
                if (listeners_[f].displayFailed)
                    listeners_[f].displayFailed(unit, "display failed", info);
            });
            return;
        }
        // The state is complete before the screen opens, because the screen's driver works on
        // showing_ and watched_ through Advance. Readiness is cleared here, so one load gives one
        // show.
        ready_[unit] = false;
        showing_ = unit;
        showingFormat_ = f;
        showingInfo_ = info;
        watched_ = 0;
        AdScreens::OpenFullScreen(f == AdFormat::Rewarded, settings_.adSeconds,
                                  settings_.closeAfterSeconds);
        Post([this, f, unit, info] {
            Notify(f, &AdUnitListener::displayed, unit, info);
            if (settings_.revenuePerImpression > 0)
                Notify(f, &AdUnitListener::revenuePaid, unit, info);
        });
    }
    void Close() {
        // Taken before showing_ is cleared, since the journal line and the hidden notification
        // still need them. Clearing it also makes a second TapClose return false and further
        // Advance calls do nothing.
        std::string unit = showing_;
        AdFormat f = showingFormat_;
        AdInfo info = showingInfo_;
        showing_.clear();
        AdScreens::CloseFullScreen();
        Journal({{"call", "hidden"}, {"unit", unit}, {"watched", watched_}});
        Post([this, f, unit, info] { Notify(f, &AdUnitListener::hidden, unit, info); });
    }
    template <typename Fn, typename Arg>
    void Notify(AdFormat f, Fn member, const std::string& unit, const Arg& arg) {
        // `member` picks one callback of the format's listener. The lookup happens on delivery, so
        // a listener set after a load was requested still gets its answer; a format without a
        // listener gets an empty one here and is skipped.
        auto& cb = listeners_[f].*member;
        if (verbose_) log::Debug("ads sdk: {} {}", FormatName(f), unit);
        if (cb) cb(unit, arg);
    }
    void Journal(nlohmann::ordered_json line) { AppendJournal("ads_sdk.jsonl", std::move(line)); }

    struct LoadRecord {
        std::string format, unit, result;
    };
    static constexpr size_t kLoadsKept = 8;
    std::deque<LoadRecord> loads_;
    std::optional<AdSdkConfiguration> answered_;
    bool sdkKeySet_ = false;
    // The value has no meaning; its lifetime is the signal that Post tests. It must not be shared
    // with another owner, or queued functions would run after the simulation is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SimulatedAdSettings settings_;
    // With a fixed seed, the same calls under the same settings repeat the same outcomes from run
    // to run.
    std::mt19937 rng_{20261223u};
    std::map<AdFormat, AdUnitListener> listeners_;
    std::map<std::string, bool> ready_;
    std::map<std::string, std::string> pendingExtras_, extras_;
    std::string userId_, bannerUnit_, bannerPlacement_, showing_;
    AdFormat showingFormat_ = AdFormat::Interstitial;
    AdInfo showingInfo_;
    // Close leaves this value alone and the next Show resets it. The screen's driver relies on
    // that, as it reads Watched() after an Advance that may have closed the ad.
    double watched_ = 0;
    bool verbose_ = false, consent_ = false, bannerShown_ = false;
    int creatives_ = 0;
};

using Slot = SdkSlot<AdMediation, Simulation>;

}  // namespace

// The comparison is case-sensitive, so "DE" matches and "de" does not; callers must pass upper
// case.
bool IsConsentRegion(const std::string& countryCode) {
    static constexpr std::array<const char*, 32> kCountries = {
        "AT", "BE", "BG", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
        "FR", "GB", "GR", "HR", "HU", "IE", "IS", "IT", "LI", "LT", "LU",
        "LV", "MT", "NL", "NO", "PL", "PT", "RO", "SE", "SI", "SK"};
    return std::any_of(kCountries.begin(), kCountries.end(),
                       [&](const char* c) { return countryCode == c; });
}

AdMediation& AdMediation::Get() {
    return Slot::Get();
}

void AdMediation::Install(std::unique_ptr<AdMediation> sdk) {
    // The screen and the banner are scene objects outside the SDK object, so they would outlive
    // the old SDK if they were not taken down before the swap.
    AdScreens::CloseFullScreen();
    AdScreens::ShowBanner(false);
    Slot::Install(std::move(sdk));
}

SimulatedAdMediation* SimulatedAdMediation::Current() {
    return Slot::As<SimulatedAdMediation>();
}

}  // namespace engine::sdk
