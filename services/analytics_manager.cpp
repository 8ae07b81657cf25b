/*
 * Gathers one play session's games, events, purchases and frame rates and posts them as a JSON
 * document. Start opens the session, but OnGameStarted and the event and purchase calls reach it
 * through GetSession, which creates one when none is open. Pause and quit close it through
 * SessionEnd, which fills in the totals, puts the document in the outbox and drops the session.
 * FlushOutbox then posts the oldest document, and Update watches that single request and deletes
 * the document once it is delivered. Awake has to run first, because it creates the outbox the
 * later steps rely on.
 */
#include "services/analytics_manager.h"

#include <chrono>
#include <cmath>

#include "platform/device/device.h"
#include "platform/device/device_info.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/time/time.h"
#include "services/ads_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"
#include "services/request_manager.h"
#include "services/session_outbox.h"

namespace orlune {

PJ_REGISTER(AnalyticsManager, BaseManager) {}

using nlohmann::ordered_json;

namespace {
int64_t NowUtcMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
ordered_json ToJson(const AnalyticsManager::GameData& g) {
    // The JSON library turns a braced list into an object when each element is a pair starting
    // with a string; an element of another shape would turn the whole result into an array.
    return {{"level", g.level}, {"score", g.score}, {"status", g.status}, {"playtime", g.playtime}};
}
ordered_json ToJson(const AnalyticsManager::InAppData& i) {
    return {{"id", i.id}, {"price", i.price}, {"iso_country_code", i.iso_country_code}};
}
ordered_json ToJson(const AnalyticsManager::AdData& a) {
    return {{"revenue", a.revenue},
            {"country_code", a.country_code},
            {"network_name", a.network_name},
            {"ad_unit_id", a.ad_unit_id},
            {"network_placement", a.network_placement},
            {"placement", a.placement},
            {"creative_id", a.creative_id}};
}
// Keeps "not known" apart from "known but empty": an absent value becomes null, an empty string
// stays "".
ordered_json OrNull(const std::optional<std::string>& s) {
    return s ? ordered_json(*s) : ordered_json(nullptr);
}
ordered_json ToJson(const AnalyticsManager::TenjinData& t) {
    return {{"is_init", t.is_init},
            {"advertising_id", OrNull(t.advertising_id)},
            {"ad_network", OrNull(t.ad_network)},
            {"campaign_id", OrNull(t.campaign_id)},
            {"campaign_name", OrNull(t.campaign_name)},
            {"site_id", OrNull(t.site_id)},
            {"referrer", OrNull(t.referrer)},
            {"deferred_deeplink_url", OrNull(t.deferred_deeplink_url)},
            {"clicked_tenjin_link", t.clicked_tenjin_link},
            {"is_first_session", t.is_first_session}};
}
// A ToJson overload for a new record type belongs above this template, since one added below it in
// the unnamed namespace would not be found when the template is instantiated.
template <class T>
ordered_json List(const std::vector<T>& v) {
    // Starting from an explicit array makes an empty list come out as [] and not null.
    ordered_json a = ordered_json::array();
    for (const T& x : v)
        a.push_back(ToJson(x));
    return a;
}
// The average frame rate of a count over a time, halves to even; 0 without frames.
float Average(int frames, float seconds) {
    // Also keeps the division below away from zero time, for example when no ad was shown.
    if (frames <= 0 || seconds <= 0) return 0;
    // 119 frames in 2 s is 59.5 and gives 60; 121 frames in 2 s is 60.5 and also gives 60.
    return static_cast<float>(
        AnalyticsManager::RoundHalfEven(frames / static_cast<double>(seconds)));
}
}  // namespace

// 2.5 gives 2 and 3.5 gives 4. The result depends on the thread's current rounding mode, so code
// that changes that mode would change the reported figures.
int AnalyticsManager::RoundHalfEven(double v) {
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(v));
}

ordered_json AnalyticsManager::ToJson(const SessionData& s) {
    // As with the lists, an explicit object makes a session without events write {} and not null.
    ordered_json events = ordered_json::object();
    for (const auto& [k, v] : s.events)
        events[k] = v;
    // Keys are written in the order given here, because ordered_json keeps insertion order. The
    // tenjin entry needs the orlune:: prefix: inside a member function the class's own ToJson
    // overloads hide the namespace ones.
    return {{"key", s.key},
            {"is_first", s.is_first},
            {"is_consent_flow_shown", s.is_consent_flow_shown},
            {"consent_flow_status", s.consent_flow_status},
            {"nb_start", s.nb_start},
            {"nb_win", s.nb_win},
            {"nb_lose", s.nb_lose},
            {"playtime", s.playtime},
            {"time_load", s.time_load},
            {"time_no_ads", s.time_no_ads},
            {"time_ads", s.time_ads},
            {"fps", s.fps},
            {"fps_no_ads", s.fps_no_ads},
            {"fps_ads", s.fps_ads},
            {"app_tracking_status", s.app_tracking_status},
            {"push_notif_status", s.push_notif_status},
            {"tenjin", orlune::ToJson(s.tenjin)},
            {"bundleID", s.bundleID},
            {"mmp", s.mmp},
            {"mediation", s.mediation},
            {"installerName", s.installerName},
            {"events", events},
            {"games", List(s.games)},
            {"inApps", List(s.inApps)},
            {"ads_interstitial", List(s.ads_interstitial)},
            {"ads_rewarded", List(s.ads_rewarded)},
            {"ads_banner", List(s.ads_banner)}};
}

// The session is nested in the device record, so SessionEnd has to serialise before it resets the
// session; afterwards this field would be null.
ordered_json AnalyticsManager::ToJson(const AppData& a) {
    return {{"device_key", a.device_key},
            {"device_platform", a.device_platform},
            {"device_advertising_id", a.device_advertising_id},
            {"device_model", a.device_model},
            {"device_os_version", a.device_os_version},
            {"device_memory_size", a.device_memory_size},
            {"device_processor_count", a.device_processor_count},
            {"device_processor_frequency", a.device_processor_frequency},
            {"device_processor_type", a.device_processor_type},
            {"game_key", a.game_key},
            {"game_version", a.game_version},
            {"game_ab_testing", a.game_ab_testing},
            {"sdk_version", a.sdk_version},
            {"session", a.session ? ToJson(*a.session) : ordered_json(nullptr)}};
}

AnalyticsManager::AnalyticsManager() {
    EnableTicks(engine::kTickUpdate);
}
AnalyticsManager::~AnalyticsManager() = default;

void AnalyticsManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    _outbox = std::make_unique<SessionOutbox>(engine::device::DataDir(), OUTBOX_MAX_DOCUMENTS,
                                              OUTBOX_MAX_BYTES);
}

// Device data is filled before the session opens, and _onStart then lets pause events through. The
// last call sends documents that an earlier run could not deliver.
void AnalyticsManager::Start() {
    BuildAppData();
    SessionStart();
    _onStart = true;
    FlushOutbox();
}

// Runs once, from Start. Of these fields only the advertising id is read again, in SessionEnd, so
// a change to another one during play does not reach the document.
void AnalyticsManager::BuildAppData() {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    _appData.device_key = engine::device::UniqueIdentifier();
    _appData.device_platform = Android;
    _appData.device_advertising_id = data ? data->GetAdvertisingId() : "";
    _appData.device_model = engine::device::Model();
    _appData.device_os_version = engine::device::OperatingSystem();
    _appData.device_memory_size = engine::device::SystemMemoryMb();
    _appData.device_processor_count = engine::device::ProcessorCount();
    _appData.device_processor_frequency = engine::device::ProcessorFrequencyMhz();
    _appData.device_processor_type = engine::device::ProcessorType();
    _appData.game_key = hub ? hub->novraConfig.gameNovraId : "";
    _appData.game_version = engine::device::AppVersion();
    _appData.game_ab_testing = hub ? hub->PlayerSample() : "";
    _appData.sdk_version = NovraConfig::VERSION;
}

void AnalyticsManager::Update() {
    // Unscaled time is needed because the game is frozen while a full-screen ad shows; scaled time
    // would add nothing to the ad total.
    const float dt = engine::Time::unscaledDeltaTime();
    // The first TIME_LOAD_NB frames count as loading and stay out of both frame-rate averages,
    // which slow start-up frames would pull down.
    if (_timeNb < TIME_LOAD_NB) {
        _timeLoad += dt;
        ++_timeNb;
    } else {
        NovraManager* hub = novraManager();
        AdsManager* ads = hub ? hub->adsManager() : nullptr;
        if (ads && ads->IsInterstitialOrRewardedVisible()) {
            _fpsAdsTime += dt;
            ++_fpsAdsNb;
        } else if (_skipResumeFrame) {
            _skipResumeFrame = false;
        } else {
            _fpsNoAdsTime += dt;
            ++_fpsNoAdsNb;
        }
    }

    // The outbox sends one document at a time so that they arrive oldest first.
    if (_outboxRequest && !_outboxRequest->pending()) {
        // The outcome and the error text are read before the reset below, which gives up the
        // request.
        bool sent = _outboxRequest->done();
        std::string error = _outboxRequest->error();
        if (error.empty()) error = "HTTP " + std::to_string(_outboxRequest->status());
        std::string path = std::move(_outboxPath);
        // FlushOutbox returns early while a request is held, so without this reset the next
        // document would never be sent.
        _outboxRequest.reset();
        if (sent) {
            _outbox->Remove(path);
            FlushOutbox();
        } else {
            // No retry here: the document stays in the outbox until the next FlushOutbox, at the
            // end of a session or the next start. An immediate retry would loop for as long as the
            // network is down.
            engine::log::Warn("[Orlune] session document kept for later: {}", error);
        }
    }
}

// Returns the open session, creating it first if needed, so an event that arrives while paused
// opens a new session that SessionStart then keeps. The reference dies with SessionEnd and must
// not be stored.
AnalyticsManager::SessionData& AnalyticsManager::GetSession() {
    if (!_appData.session) {
        auto s = std::make_unique<SessionData>();
        // Start mark for the session's playtime, set only on creation so that later calls don't
        // shorten it.
        _sessionPlaytime = engine::Time::time();
        s->key = engine::device::NewGuid();
        s->bundleID = NovraConfig::GetAndroidId();
        s->mmp = GetMMP();
        s->mediation = "APPLOVIN";
        s->installerName = engine::device::InstallerName();
        _appData.session = std::move(s);
    }
    // Refreshed on every call, as attribution data may arrive after the session was opened.
    if (tenjinProvider) _appData.session->tenjin = tenjinProvider();
    return *_appData.session;
}

void AnalyticsManager::SessionStart() {
    if (_appData.session) return;
    GetSession();
    DebugSession();
}

bool AnalyticsManager::AnalyticsConsent() const {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    return !data || data->GetGdprAnalytics();
}

// Closes the session, if one is open: totals first, then the document, then the send, then the
// reset. The reference s points into the session and is invalid after that reset. A second call
// does nothing, so a quit that follows a pause adds no duplicate.
void AnalyticsManager::SessionEnd() {
    if (!_appData.session) return;
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    AdsManager* ads = hub ? hub->adsManager() : nullptr;
    SessionData& s = *_appData.session;
    _appData.device_advertising_id = data ? data->GetAdvertisingId() : "";
    s.is_first = hub && hub->IsFirstTimeAppLaunched();
    s.is_consent_flow_shown = ads && ads->isConsentFlowShown;
    s.consent_flow_status = ads ? ads->consentFlowStatus : 0;
    // Playtimes are in milliseconds, while the time_ fields below are whole seconds: 2.5 s of ads
    // is stored as 2.
    s.playtime = GetPlaytime(_sessionPlaytime);
    s.time_load = RoundHalfEven(_timeLoad);
    s.time_ads = RoundHalfEven(_fpsAdsTime);
    s.time_no_ads = RoundHalfEven(_fpsNoAdsTime);
    // The getters already return whole numbers, so this cast drops nothing.
    s.fps = static_cast<int>(GetFps());
    s.fps_ads = static_cast<int>(GetFpsAds());
    s.fps_no_ads = static_cast<int>(GetFpsNoAds());
    s.app_tracking_status = "";
    s.push_notif_status = "";
    // A last game with zero playtime was never finished; it gets the time played up to now.
    if (!s.games.empty() && s.games.back().playtime == 0)
        s.games.back().playtime = GetPlaytime(_gamePlaytime);

    // No consent, no document; no games API address, nothing to send it to.
    if (AnalyticsConsent() && RequestManager::HasApi())
        _outbox->Add(engine::json::Dump(GetAppJson()));
    // The new document takes its turn behind older ones and goes out now only if it is the oldest
    // and nothing is in flight.
    FlushOutbox();
    DebugSession();
    _appData.session.reset();
    _gameD.reset();
}

// Starts at most one request. Consent is checked before the in-flight test, so a refusal clears
// the waiting documents even while one is being sent.
void AnalyticsManager::FlushOutbox() {
    if (!AnalyticsConsent()) {
        // A refusal covers what was kept before it: nothing with the device key stays behind.
        DiscardOutbox();
        return;
    }
    if (_outboxRequest || !RequestManager::HasApi()) return;
    NovraManager* hub = novraManager();
    RequestManager* requests = hub ? hub->requestManager() : nullptr;
    if (!requests) return;
    auto next = _outbox->Oldest();
    if (!next) return;
    _outboxRequest =
        requests->SendPost(RequestManager::GetUrlEmptyStatic("analytics/session"), next->body);
    // Set only when a request was really created, so the path belongs to the request in flight.
    // Otherwise the document just waits for the next flush.
    if (_outboxRequest) _outboxPath = next->path;
}

void AnalyticsManager::DiscardOutbox() {
    if (!_outbox) return;
    const std::vector<std::string> waiting = _outbox->Paths();
    // The document in flight is skipped, because the code that handles the request's result still
    // needs its path.
    for (const std::string& path : waiting)
        if (path != _outboxPath) _outbox->Remove(path);
    if (!waiting.empty())
        engine::log::Info("[Orlune] analytics refused: {} waiting session documents deleted",
                          waiting.size());
}

// Sends waiting documents one after another within a single time budget. With 3 s given and 1.2 s
// spent on the first, the second has at most 1.8 s. The loop ends when FlushOutbox finds nothing
// more to send.
void AnalyticsManager::DeliverBeforeExit(double seconds) {
    engine::web::Client& client = engine::web::SceneClient(scene());
    const double deadline = engine::device::MonotonicSeconds() + seconds;
    while (_outboxRequest) {
        const double left = deadline - engine::device::MonotonicSeconds();
        if (left <= 0) break;
        client.Drain(left);
        if (_outboxRequest->pending()) break;  // out of time
        const bool sent = _outboxRequest->done();
        if (sent) _outbox->Remove(_outboxPath);
        _outboxRequest.reset();
        // After a failure the oldest document is still the same one, so going on would only repeat
        // it until the time ran out.
        if (!sent) break;
        FlushOutbox();
    }
}

void AnalyticsManager::OnApplicationPause(bool paused) {
    // Pause events before Start are ignored, as the device data is not filled in yet.
    if (!_onStart) return;
    if (paused) {
        // A pause may be the last call before the system kills the app, so the session is closed
        // now. Returning opens a fresh one with a new key.
        SessionEnd();
        pauseTime = NowUtcMs();
    } else {
        SessionStart();
        // The first frame after the pause is not a frame of play. It is left out rather than
        // the wall-clock time away taken off: the frame loop never hands that time to a frame,
        // and a clock set back or forward would make the sum negative or huge.
        _skipResumeFrame = true;
    }
}

void AnalyticsManager::OnApplicationQuit() {
    isQuitting = true;
    SessionEnd();
}

void AnalyticsManager::OnDestroy() {
    // The app drains requests before the scene goes: a delivered document leaves the outbox.
    if (_outboxRequest && _outboxRequest->done()) _outbox->Remove(_outboxPath);
    // If the request failed or is still pending, its document remains in the outbox for a later
    // run.
    _outboxRequest.reset();
    BaseManager::OnDestroy();
}

void AnalyticsManager::OnGameStarted(int level) {
    SessionData& s = GetSession();
    // A game left without a result gets its playtime here, before _gamePlaytime is overwritten
    // below.
    if (_gameD && *_gameD < s.games.size()) s.games[*_gameD].playtime = GetPlaytime(_gamePlaytime);
    GameData g;
    g.level = level;
    _gamePlaytime = engine::Time::time();
    s.games.push_back(g);
    // An index and not a pointer, since push_back may move the stored games.
    _gameD = s.games.size() - 1;
    ++s.nb_start;
    DebugSession();
}

// Does nothing without an open game, so a repeated call, or one for a game cut off by a pause,
// leaves the counts alone.
void AnalyticsManager::OnGameFinished(bool win, float score) {
    if (!_gameD || !_appData.session) return;
    SessionData& s = *_appData.session;
    if (*_gameD >= s.games.size()) {
        _gameD.reset();
        return;
    }
    GameData& g = s.games[*_gameD];
    g.score = score;
    g.playtime = GetPlaytime(_gamePlaytime);
    // nb_start holds only games without a result. Three starts, one win and one loss leave
    // nb_start, nb_win and nb_lose at 1 each, which add up to the three games started.
    --s.nb_start;
    if (win) {
        g.status = "WIN";
        ++s.nb_win;
    } else {
        g.status = "LOSE";
        ++s.nb_lose;
    }
    _gameD.reset();
    DebugSession();
}

// The pointer leads into the session's list and is valid only until the next OnGameStarted or
// SessionEnd.
const AnalyticsManager::GameData* AnalyticsManager::openGame() const {
    if (!_gameD || !_appData.session || *_gameD >= _appData.session->games.size()) return nullptr;
    return &_appData.session->games[*_gameD];
}

void AnalyticsManager::AddEvent(const std::string& key, int amount) {
    // A new key starts from zero, so adding 2 and then 3 stores 5.
    GetSession().events[key] += amount;
}

void AnalyticsManager::AddCustomEvent(int key, int amount) {
    // Only 0 to 15 are accepted, giving names such as "custom_event_3"; other keys are dropped
    // silently.
    if (key < 0 || key > 15) return;
    AddEvent("custom_event_" + std::to_string(key), amount);
}

void AnalyticsManager::InAppBought(const std::string& id, float price,
                                   const std::string& isoCountryCode) {
    GetSession().inApps.push_back({id, price, isoCountryCode});
}

int AnalyticsManager::GetPlaytime(double t) const {
    // Seconds to milliseconds, fraction cut off: from 12.5 to 14.75 gives 2250.
    return static_cast<int>((engine::Time::time() - t) * 1000.0);
}

// Divides the summed frames by the summed time and does not average the two rates. 600 frames in
// 10 s without ads plus 30 in 2 s with ads is 630 / 12 = 52.5, reported as 52.
float AnalyticsManager::GetFps() const {
    return Average(_fpsAdsNb + _fpsNoAdsNb, _fpsAdsTime + _fpsNoAdsTime);
}
float AnalyticsManager::GetFpsNoAds() const {
    return Average(_fpsNoAdsNb, _fpsNoAdsTime);
}
float AnalyticsManager::GetFpsAds() const {
    return Average(_fpsAdsNb, _fpsAdsTime);
}

std::string AnalyticsManager::GetMMP() const {
    NovraManager* hub = novraManager();
    if (!hub) return "";
    // Adjust wins when both flags are set.
    if (hub->novraConfig.MmpAdjust) return "ADJUST";
    if (hub->novraConfig.MmpTenjin) return "TENJIN";
    return "";
}

ordered_json AnalyticsManager::GetAppJson() const {
    return ToJson(_appData);
}

ordered_json AnalyticsManager::GetSessionJson() const {
    return _appData.session ? ToJson(*_appData.session) : ordered_json(nullptr);
}

void AnalyticsManager::DebugSession() const {
    // The flag is tested first, so the session is not serialised when debugging is off.
    if (SHOW_DEBUG) engine::log::Info("DebugSession {}", engine::json::Dump(GetSessionJson()));
}

}  // namespace orlune
