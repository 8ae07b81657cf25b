/*
 * Builds the simulated ads' visuals as JSON node trees and runs the full-screen one. AdScreens
 * turns a tree into a scene object, keeps it across scene loads and remembers it in one global
 * reference per kind. AdScreenDriver, added to the full-screen object, finds its children by path,
 * passes taps and elapsed time to the current simulation and reads back the watched seconds for
 * the countdown and close button. The simulation in turn opens and closes these screens, so the
 * node names here and the paths used to find them have to agree.
 */
#include "platform/sdk/ad_screen.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/assets/template.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/time/time.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace engine::sdk {

/// Moves the shown ad forward in real time (the game is frozen while it shows) and keeps the
/// countdown and the close button up to date.
class AdScreenDriver : public Component {
  public:
    AdScreenDriver() { EnableTicks(kTickUpdate); }
    int ExecutionOrder() const override { return -30; }
    void Start() override {
        if (SceneObject* close = object().Find("Panel/Close")) {
            close->SetActive(false);
            if (auto* b = close->GetComponent<Button>())
                b->onClick.Add(&object(), [] {
                    // The simulation is looked up at the moment of the tap and not captured, so
                    // the handler holds no pointer that could go stale when another SDK is
                    // installed.
                    if (auto* sim = SimulatedAdMediation::Current()) sim->TapClose();
                });
        }
        if (SceneObject* cta = object().Find("Panel/Play"))
            if (auto* b = cta->GetComponent<Button>())
                b->onClick.Add(&object(), [] {
                    if (auto* sim = SimulatedAdMediation::Current()) sim->TapAd();
                });
    }
    void Update() override {
        // Taps that were meant for the game when the ad came up do not press its buttons.
        shownFor += Time::unscaledDeltaTime();
        // Rechecked each frame from accumulated real time. With 0.1 s frames and the 0.45 s guard,
        // the buttons are still locked on the fourth frame (0.4) and respond from the fifth (0.5).
        for (const char* path : {"Panel/Play", "Panel/Close"})
            if (SceneObject* o = object().Find(path))
                if (auto* b = o->GetComponent<Button>())
                    b->SetInteractable(shownFor >= guardSeconds);
        auto* sim = SimulatedAdMediation::Current();
        if (!sim) return;
        // This may reach the auto-close time, which calls Destroy on this very object while Update
        // is still running. The lines below still use the object and the watched time, which
        // closing does not reset.
        sim->Advance(Time::unscaledDeltaTime());
        if (!sim) return;
        // Clamped at zero for ads that stay open past their end. Rounding up shows 5.7 s left as
        // "6" and keeps "1" until the end, when the text turns into the reward message or goes
        // blank.
        double left = std::max(0.0, adSeconds - sim->Watched());
        if (SceneObject* c = object().Find("Panel/Countdown"))
            if (auto* t = c->GetComponent<Text>())
                t->SetText(left > 0 ? fmt::format("{}", static_cast<int>(std::ceil(left)))
                                    : (rewarded ? "REWARD EARNED" : ""));
        // Start hid the button; from here its visibility follows the watched time, by the same
        // threshold that TapClose checks.
        if (SceneObject* close = object().Find("Panel/Close"))
            close->SetActive(sim->Watched() >= closeAfter);
    }
    bool rewarded = false;
    // These are placeholders until OpenFullScreen copies in the values of the ad being shown.
    double adSeconds = 8, closeAfter = 5;
    /// Real seconds after it appears during which the ad's buttons ignore touches.
    double guardSeconds = 0.45, shownFor = 0;
};

PJ_REGISTER(AdScreenDriver, void) {}

namespace screen {
// Anchors and pivot are fractions, while size and position are in canvas units. Where the two
// anchors differ on an axis, the size is relative to the parent, so a width of -120 means 120
// narrower than the parent.
Json Rect(Json aMin, Json aMax, Json pivot, Json size, Json pos) {
    return {{"type", "RectTransform"}, {"anchorMin", aMin}, {"anchorMax", aMax},
            {"pivot", pivot},          {"sizeDelta", size}, {"anchoredPosition", pos}};
}
Json Label(const std::string& name, const std::string& text, float size, const char* color,
           Json rect, const char* font) {
    return {{"name", name},
            {"components",
             {rect,
              {{"type", "Text"},
               {"text", text},
               {"font", font},
               {"fontSize", size},
               {"color", color}}}}};
}
Json TextButton(const std::string& name, const std::string& label, const char* color, Json rect) {
    return {
        {"name", name},
        {"components",
         {rect,
          {{"type", "Image"},
           {"shape", "RoundedRectangle"},
           {"cornerRadius", 90},
           {"color", color},
           {"shadowColor", "#00000055"}},
          {{"type", "Button"}}}},
        {"children",
         {Label("Label", label, 84, "#FFFFFF", Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}))}}};
}
// The node name is part of the path "Panel/Card/Close", which OpenDiagnostics uses to find its
// button.
Json Card(Json rect, Json children) {
    return {{"name", "Card"},
            {"components",
             {rect,
              {{"type", "Image"},
               {"shape", "RoundedRectangle"},
               {"cornerRadius", 75},
               {"color", "#FFFFFF"},
               {"shadowColor", "#00000055"}}}},
            {"children", children}};
}
// The children sit under a full-size node called "Panel", which is why the lookups in this file
// begin with "Panel/". The sorting orders in use are 9000 for the banner, 10000 for the ad and
// 10500 for the diagnostics, so the diagnostics can open over an ad.
Json Overlay(const std::string& name, int sortingOrder, const char* backdrop, Json children) {
    return {{"name", name},
            {"components", {{{"type", "Canvas"}, {"sortingOrder", sortingOrder}}}},
            {"children",
             {{{"name", "Panel"},
               {"components",
                {Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}),
                 {{"type", "Image"}, {"color", backdrop}}}},
               {"children", children}}}}};
}
}  // namespace screen

namespace {
using screen::Label;
using screen::Rect;
// The ad and the diagnostics are destroyed on closing and their references cleared. The banner is
// only deactivated, and its reference is kept for the next showing.
Ref<SceneObject> g_full;
Ref<SceneObject> g_banner;
Ref<SceneObject> g_diagnostics;

// Both formats share this layout; `rewarded` changes just the line at the bottom. "Play", "Close"
// and "Countdown" are looked up by AdScreenDriver, so renaming one here silently disables its part
// there.
Json FullScreenNode(bool rewarded) {
    Json c = Json::array();
    c.push_back(Label("Brand", "SKYBURROW", 150, "#FFFFFF",
                      Rect({0, 1}, {1, 1}, {0.5, 1}, {-120, 200}, {0, -320})));
    c.push_back(Label("Tagline", "Dig, glide and race the clouds. Free on the store!", 60,
                      "#FFF4D6", Rect({0, 1}, {1, 1}, {0.5, 1}, {-200, 240}, {0, -560}),
                      "@Fonts/Quicksand-Bold"));
    c.push_back({{"name", "Hero"},
                 {"components",
                  {Rect({0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {620, 620}, {0, 80}),
                   {{"type", "Image"},
                    {"shape", "Circle"},
                    {"color", "#FFC83D"},
                    {"shadowColor", "#00000055"}}}},
                 {"children",
                  {Label("Mark", "SB", 260, "#E2574C",
                         Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}))}}});
    c.push_back({{"name", "Play"},
                 {"components",
                  {Rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {760, 200}, {0, 860}),
                   {{"type", "Image"},
                    {"shape", "RoundedRectangle"},
                    {"cornerRadius", 100},
                    {"color", "#3DDC84"},
                    {"shadowColor", "#00000055"}},
                   {{"type", "Button"}}}},
                 {"children",
                  {Label("Label", "PLAY NOW", 96, "#FFFFFF",
                         Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}))}}});
    // Under the close button, so "REWARD EARNED" is never covered by it.
    c.push_back(Label("Countdown", "", 72, "#FFFFFF",
                      Rect({1, 1}, {1, 1}, {1, 1}, {640, 90}, {-40, -235})));
    // The button ends 80 + 150 = 230 units below the top edge and the countdown starts at 235.
    // Making it larger or moving it down means moving the countdown too.
    c.push_back(
        {{"name", "Close"},
         {"components",
          {Rect({1, 1}, {1, 1}, {1, 1}, {150, 150}, {-60, -80}),
           {{"type", "Image"}, {"shape", "Circle"}, {"color", "#1B2A4A"}},
           {{"type", "Button"}}}},
         {"children",
          {Label("X", "X", 80, "#FFFFFF", Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}))}}});
    c.push_back(Label("Kind", rewarded ? "Watch to the end for your reward" : "Advertisement", 44,
                      "#FFFFFFAA", Rect({0, 0}, {1, 0}, {0.5, 0}, {0, 100}, {0, 160}),
                      "@Fonts/Quicksand-Bold"));
    return screen::Overlay("AdFullScreen", 10000, "#5B3FD0", c);
}

// The lines are joined into a single text, each with its own line break, so an empty entry shows
// up as a blank row.
Json DiagnosticsNode(const std::vector<std::string>& lines) {
    std::string body;
    for (const std::string& l : lines)
        body += l + "\n";
    Json c = Json::array();
    // The text area is 460 shorter than the 2100 high card and starts 220 below its top, so it
    // ends 240 above the bottom. The button fills exactly that height: 60 of offset plus 180 of
    // its own.
    c.push_back(screen::Card(
        Rect({0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {1120, 2100}, {0, 0}),
        {Label("Title", "AD DIAGNOSTICS", 96, "#1B2A4A",
               Rect({0, 1}, {1, 1}, {0.5, 1}, {-80, 140}, {0, -50})),
         {{"name", "Lines"},
          {"components",
           {Rect({0, 0}, {1, 1}, {0.5, 1}, {-100, -460}, {0, -220}),
            {{"type", "Text"},
             {"text", body},
             {"font", "@Fonts/Quicksand-Bold"},
             {"fontSize", 44},
             {"alignment", "UpperLeft"},
             {"color", "#1B2A4A"}}}}},
         screen::TextButton("Close", "CLOSE", "#1B2A4A",
                            Rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {560, 180}, {0, 60}))}));
    return screen::Overlay("AdDiagnostics", 10500, "#1B2A4AAA", c);
}

// Does not use Overlay, whose panel would cover the whole screen; the strip takes only 960 by 150
// units at the bottom centre.
Json BannerNode() {
    return {{"name", "AdBanner"},
            {"components", {{{"type", "Canvas"}, {"sortingOrder", 9000}}}},
            {"children",
             {{{"name", "Banner"},
               {"components",
                {Rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {960, 150}, {0, 0}),
                 {{"type", "Image"}, {"color", "#FFFFFF"}, {"shadowColor", "#00000044"}}}},
               {"children",
                {Label("Text", "SKYBURROW  -  play free", 56, "#5B3FD0",
                       Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}))}}}}}};
}
}  // namespace

void AdScreens::OpenFullScreen(bool rewarded, double adSeconds, double closeAfter) {
    // Closing first means at most one ad screen is remembered, and it leaves g_full empty if one
    // of the early returns below is taken.
    CloseFullScreen();
    if (!Scene::HasCurrent()) return;
    SceneObject* o = InstantiateJson(FullScreenNode(rewarded), "AdFullScreen");
    if (!o) return;
    // The ad has to survive a scene change: its driver is what moves the simulation's clock, and
    // without it the ad would not reach its end.
    Scene::Current().DontDestroyOnLoad(o);
    auto* d = o->AddComponent<AdScreenDriver>();
    d->rewarded = rewarded;
    d->adSeconds = adSeconds;
    d->closeAfter = closeAfter;
    g_full = o;
}

void AdScreens::CloseFullScreen() {
    // The object may already be gone, hence the Alive() check. Clearing the reference makes
    // FullScreenOpen() false straight away, without depending on when Destroy takes effect.
    if (SceneObject* o = g_full.Alive()) Destroy(o);
    g_full = nullptr;
}

bool AdScreens::FullScreenOpen() {
    return static_cast<bool>(g_full);
}

void AdScreens::OpenDiagnostics(const std::vector<std::string>& lines) {
    CloseDiagnostics();
    if (!Scene::HasCurrent()) return;
    SceneObject* o = InstantiateJson(DiagnosticsNode(lines), "AdDiagnostics");
    if (!o) return;
    Scene::Current().DontDestroyOnLoad(o);
    // This is the dialog's only way out from the interface, and it depends on the names given in
    // Overlay, Card and DiagnosticsNode.
    if (SceneObject* close = o->Find("Panel/Card/Close"))
        if (auto* b = close->GetComponent<Button>()) b->onClick.Add(o, [] { CloseDiagnostics(); });
    g_diagnostics = o;
}

void AdScreens::CloseDiagnostics() {
    if (SceneObject* o = g_diagnostics.Alive()) Destroy(o);
    g_diagnostics = nullptr;
}

bool AdScreens::DiagnosticsOpen() {
    return static_cast<bool>(g_diagnostics);
}

void AdScreens::ShowBanner(bool shown) {
    SceneObject* o = g_banner.Alive();
    // Hiding never builds anything, so it may be called before a banner has been shown, as
    // AdMediation::Install does.
    if (!shown) {
        if (o) o->SetActive(false);
        return;
    }
    // Built on first use, and again if the earlier object no longer exists. Without a current
    // scene nothing is created and the call has no effect.
    if (!o && Scene::HasCurrent()) {
        o = InstantiateJson(BannerNode(), "AdBanner");
        if (!o) return;
        Scene::Current().DontDestroyOnLoad(o);
        g_banner = o;
    }
    if (o) o->SetActive(true);
}

}  // namespace engine::sdk
