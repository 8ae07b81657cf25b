/*
 * Turns one JSON object of figures into a complete HTML page, appending to a single string from
 * the head down to the closing tags. RenderDashboard sums the ad rows, writes the cards, converts
 * rows into Bar and Point lists for the charts, and ends with the tables. Numbers are read through
 * Num, which gives 0 for anything missing, while Has decides where a dash stands in for an absent
 * figure. Text from the figures passes through HtmlEscape on its way into the markup. Nothing is
 * kept between calls.
 */
#include "tools/games-service/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/reflect/json_text.h"

namespace games_service {

namespace {

using J = nlohmann::ordered_json;

// The game's palette, so the page reads like the rest of the product.
constexpr const char* kNavy = "#1B2A4A";
constexpr const char* kBlue = "#2F7BFF";
constexpr const char* kRed = "#FF4655";
constexpr const char* kGold = "#FFC83D";
constexpr const char* kGreen = "#3DDC84";
constexpr const char* kGrey = "#B8C0CC";
// A double because it is the divisor of a std::fmod on a level that was read as a double.
constexpr double kBossEvery = 7;

// A missing key, a null and a string such as "12" all read as 0. So does a j that is not an
// object, because find returns end() there. Callers that must tell a real 0 from an absent figure
// ask Has first.
double Num(const J& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}
bool Has(const J& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number();
}
// A value that is not a string comes back as its JSON text, so a numeric level 8 gives "8";
// missing and null give "". The result is raw and still has to be escaped before it enters markup.
std::string Str(const J& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : engine::json::Dump(*it);
}

std::string Fixed(double v, int decimals) {
    return fmt::format("{:.{}f}", v, decimals);
}
// Takes a fraction, not a percentage: 0.256 gives "26%". Nothing is clamped here, so 1.5 would
// print as "150%".
std::string Percent(double v) {
    return Fixed(v * 100.0, 0) + "%";
}
// The fraction is cut towards zero, so 2.9 prints as "2".
std::string Int(double v) {
    // Figures may be as large as a 64-bit count (or not finite): never convert out of range.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // NaN fails every comparison, so it would slip past both limits below and reach the cast; it
    // has to be caught first.
    if (std::isnan(v)) return "0";
    // The test is >= because 2^63 is itself one more than INT64_MAX. Infinity ends here too.
    if (v >= kLimit) return fmt::format("{}", INT64_MAX);
    if (v <= -kLimit) return fmt::format("{}", INT64_MIN);
    return fmt::format("{}", static_cast<long long>(v));
}

// Only value sets the height; text is printed as given, so the caller picks the format of the
// figure.
struct Bar {
    std::string label;
    double value = 0;
    std::string text;   // printed above the bar
    std::string color;  // empty: the chart's colour
};

// A vertical bar chart; `top` fixes the scale (0: the largest value).
std::string BarChart(const std::string& title, const std::vector<Bar>& bars,
                     const std::string& color, double top = 0) {
    const int w = 520, h = 230, left = 16, bottom = 36, upper = 48;
    std::string svg =
        fmt::format(R"(<svg class="chart" viewBox="0 0 {} {}" role="img" aria-label="{}">)"
                    R"(<text x="{}" y="18" class="ct">{}</text>)",
                    w, h, HtmlEscape(title), left, HtmlEscape(title));
    if (bars.empty()) {
        svg += fmt::format(R"(<text x="{}" y="{}" class="empty">no data yet</text></svg>)", w / 2,
                           h / 2);
        return svg;
    }
    // A top passed by the caller is only a minimum: a larger value raises it, so that no bar grows
    // out of the plot.
    for (const Bar& b : bars)
        top = std::max(top, b.value);
    // With all values zero there is no scale, and the division for the bar height would be 0/0.
    if (top <= 0) top = 1;
    // Leaves 230 - 36 - 48 = 146 units for the tallest bar; the space above holds the title and
    // the bar's printed value.
    const double plotH = h - bottom - upper;
    // Each bar gets an equal share of 520 - 32 = 488 units. Seven bars give slots of 69.7 and bars
    // 48.8 wide; four give slots of 122, where 70 % would be 85.4 and the cap of 64 applies. The
    // early return for no bars keeps the divisor above zero.
    const double slot = static_cast<double>(w - 2 * left) / static_cast<double>(bars.size());
    const double bw = std::min(64.0, slot * 0.7);
    svg += fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="{}" />)", left, h - bottom,
                       w - left, h - bottom, kGrey);
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        // A negative value is drawn with no height, since an SVG rect may not have a negative one.
        const double bh = std::max(0.0, b.value / top * plotH);
        const double x = left + slot * static_cast<double>(i) + (slot - bw) / 2;
        // SVG's y grows downwards, so the top edge is the baseline minus the height.
        const double y = h - bottom - bh;
        svg += fmt::format(
            R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" rx="6" fill="{}" />)", x,
            y, bw, bh, b.color.empty() ? color : b.color);
        svg += fmt::format(R"(<text x="{:.1f}" y="{:.1f}" class="v">{}</text>)", x + bw / 2, y - 5,
                           HtmlEscape(b.text));
        svg += fmt::format(R"(<text x="{:.1f}" y="{}" class="l">{}</text>)", x + bw / 2,
                           h - bottom + 18, HtmlEscape(b.label));
    }
    return svg + "</svg>";
}

// value is a fraction from 0 to 1, and is not looked at while known is false.
struct Point {
    std::string label;
    double value = 0;
    bool known = false;  // started but never finished: a gap in the line
    bool boss = false;   // a boss fight is counted under this level too
};

// A line across categories on a 0-100 % scale: the difficulty curve.
std::string RateLine(const std::string& title, const std::vector<Point>& points) {
    const int w = 520, h = 230, left = 40, right = 12, bottom = 36, upper = 34;
    std::string svg =
        fmt::format(R"(<svg class="chart" viewBox="0 0 {} {}" role="img" aria-label="{}">)"
                    R"(<text x="16" y="18" class="ct">{}</text>)",
                    w, h, HtmlEscape(title), HtmlEscape(title));
    if (points.empty()) {
        svg += fmt::format(R"(<text x="{}" y="{}" class="empty">no data yet</text></svg>)", w / 2,
                           h / 2);
        return svg;
    }
    const double plotW = w - left - right, plotH = h - bottom - upper;
    const double slot = plotW / static_cast<double>(points.size());
    // Gives the middle of slot i. With 10 points the slot is 468 / 10 = 46.8, so the first point
    // sits at 40 + 23.4 = 63.4.
    auto x = [&](size_t i) { return left + slot * (static_cast<double>(i) + 0.5); };
    // Maps 1 to the upper edge (34) and 0 to the baseline (194), so 0.5 lands at 114. Clamping
    // keeps a rate outside 0 to 1 on the edge of the plot.
    auto y = [&](double v) { return upper + plotH * (1.0 - std::clamp(v, 0.0, 1.0)); };
    // Every label while they fit, then every n-th.
    const size_t every = std::max<size_t>(
        1, static_cast<size_t>(std::ceil(static_cast<double>(points.size()) / 20.0)));
    // The shading is written first because SVG paints in document order: grid, line and dots must
    // come later to lie on top of it.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].boss)
            svg += fmt::format(
                R"(<rect x="{:.1f}" y="{}" width="{:.1f}" height="{:.1f}" fill="{}" fill-opacity=".25">)"
                R"(<title>a boss fight is counted under this level</title></rect>)",
                x(i) - slot / 2, upper, slot, plotH, kGold);
    for (int v = 0; v <= 100; v += 25)
        svg +=
            fmt::format(R"(<line x1="{}" y1="{:.1f}" x2="{}" y2="{:.1f}" stroke="#E3EAF2" />)"
                        R"(<text x="{}" y="{:.1f}" class="v" style="text-anchor:end">{}%</text>)",
                        left, y(v / 100.0), w - right, y(v / 100.0), left - 4, y(v / 100.0) + 4, v);
    // Holds the "x,y" pairs of the current unbroken run of known points.
    std::string line;
    auto flush = [&] {
        // A space appears only between two pairs, so this tests for at least two points. A lone
        // point has no line to draw and is shown by its circle alone.
        if (line.find(' ') != std::string::npos)
            svg +=
                fmt::format(R"(<polyline fill="none" stroke="{}" stroke-width="3" points="{}" />)",
                            kBlue, line);
        line.clear();
    };
    for (size_t i = 0; i < points.size(); ++i) {
        // A gap ends the run, and the next known point starts a new one. Known, known, unknown,
        // known gives one line of two points and a single separate dot.
        if (!points[i].known) {
            flush();
            continue;
        }
        line += fmt::format("{}{:.1f},{:.1f}", line.empty() ? "" : " ", x(i), y(points[i].value));
    }
    // The last run has no gap after it, so it must be written here or it would be lost.
    flush();
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        if (p.known)
            svg += fmt::format(
                R"(<circle cx="{:.1f}" cy="{:.1f}" r="4" fill="{}"><title>{} {}</title></circle>)",
                x(i), y(p.value), p.value >= 0.5 ? kGreen : kRed, HtmlEscape(p.label),
                Percent(p.value));
        // The percentages are printed only while every level has its label, that is up to 20
        // points; beyond that they remain in the circles' tooltips.
        if (p.known && every == 1)
            svg += fmt::format(R"(<text x="{:.1f}" y="{:.1f}" class="v">{}</text>)", x(i),
                               y(p.value) - 8, Percent(p.value));
        // A boss level keeps its label even when the stride would skip it, so the "boss" line
        // below never stands without a level.
        if (i % every == 0 || p.boss)
            svg += fmt::format(R"(<text x="{:.1f}" y="{}" class="l">{}</text>)", x(i),
                               h - bottom + 16, HtmlEscape(p.label));
        if (p.boss)
            svg += fmt::format(R"(<text x="{:.1f}" y="{}" class="l">boss</text>)", x(i),
                               h - bottom + 30);
    }
    return svg + "</svg>";
}

// Escapes all three texts itself, so callers pass plain text; markup or already escaped text would
// show up literally.
std::string Card(const std::string& label, const std::string& value, const std::string& note) {
    return fmt::format(R"(<div class="card"><div class="k">{}</div><div class="n">{}</div>)"
                       R"(<div class="s">{}</div></div>)",
                       HtmlEscape(label), HtmlEscape(value), HtmlEscape(note));
}

// The class names must match those written by Card, the charts and RenderDashboard. The charts
// pass the centre of a slot as x for their labels and rely on text-anchor:middle here; the title
// class ct overrides it to start at its x.
const char* kStyle = R"css(
body{margin:0;background:#EEF6FC;color:#1B2A4A;font:15px/1.4 "Quicksand","DejaVu Sans",sans-serif}
header{background:linear-gradient(#6EC6FF,#E3F6FF);padding:22px 28px}
h1{margin:0;font:900 30px "League Spartan","DejaVu Sans",sans-serif}
header p{margin:4px 0 0}
main{padding:20px 28px;display:grid;gap:18px}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(170px,1fr));gap:14px}
.card,.panel{background:#fff;border-radius:18px;box-shadow:0 4px 14px rgba(27,42,74,.12);padding:14px 18px}
.k{font-size:13px;opacity:.75}.n{font:800 28px "League Spartan","DejaVu Sans",sans-serif}.s{font-size:12px;opacity:.7}
.plots{display:grid;grid-template-columns:repeat(auto-fill,minmax(440px,1fr));gap:18px}
.chart{width:100%;height:auto}
.chart text{font:12px "DejaVu Sans",sans-serif;fill:#1B2A4A;text-anchor:middle}
.chart .ct{font-weight:700;font-size:14px;text-anchor:start}.chart .empty{opacity:.6}
table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:5px 8px;border-bottom:1px solid #E3EAF2}
th{font-size:13px;opacity:.8}h2{margin:0 0 8px;font-size:17px}
)css";

}  // namespace

// Each input character is looked at once, so the & of a replacement is not escaped again, but
// calling this twice on the same text turns &lt; into &amp;lt;. Other bytes, including those of
// multi-byte UTF-8 characters, are copied unchanged.
std::string HtmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// f must be an object, and so must "fps" and "promo" when present, because value() throws on any
// other type. Missing keys are fine and lead to zeros, dashes or empty tables.
std::string RenderDashboard(const J& f) {
    // fps and promo are references that may be bound to this object, so it must live as long as
    // they do.
    const J empty = J::object();
    const J& fps = f.contains("fps") ? f["fps"] : empty;
    const J& promo = f.contains("promo") ? f["promo"] : empty;
    const double won = Num(f, "games_won"), lost = Num(f, "games_lost");

    double revenue = 0, impressions = 0;
    // Without "ads" the default is an empty array, so both totals stay 0. They feed the two ad
    // cards below.
    for (const J& a : f.value("ads", J::array())) {
        revenue += Num(a, "revenue");
        impressions += Num(a, "impressions");
    }

    std::string html =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"15\">"
        "<title>PopJoust games service</title><style>";
    // Appended rather than passed through fmt::format as part of the format string, where the
    // braces of the CSS would be taken for replacement fields.
    html += kStyle;
    html += "</style></head><body><header><h1>PopJoust games service</h1>";
    html +=
        "<p>Session documents posted by the game, cross-promotion counters. "
        "Refreshes every 15 s; figures as JSON at <a href=\"/figures.json\">/figures.json</a>."
        "</p></header><main>";

    html += "<section class=\"cards\">";
    html += Card("Sessions", Int(Num(f, "sessions")), Int(Num(f, "devices")) + " devices");
    html += Card("Games started", Int(Num(f, "games_started")),
                 Int(won) + " won, " + Int(lost) + " lost");
    // Only finished games count: 3 won and 1 lost give "75%" however many were started. With none
    // finished the division would be 0/0, so a dash is shown.
    html += Card("Win rate", won + lost > 0 ? Percent(won / (won + lost)) : "-", "finished games");
    // Has separates an average that does not exist yet, shown as a dash, from one that really is
    // 0.0.
    html +=
        Card("Avg session length",
             Has(f, "avg_session_seconds") ? Fixed(Num(f, "avg_session_seconds"), 1) + " s" : "-",
             "game time");
    html += Card("Avg load time",
                 Has(f, "avg_load_seconds") ? Fixed(Num(f, "avg_load_seconds"), 1) + " s" : "-",
                 "first 10 frames");
    html += Card("Frame rate", Has(fps, "avg") ? Fixed(Num(fps, "avg"), 1) + " fps" : "-",
                 "no ads " + (Has(fps, "avg_no_ads") ? Fixed(Num(fps, "avg_no_ads"), 1) : "-") +
                     " / ads " + (Has(fps, "avg_ads") ? Fixed(Num(fps, "avg_ads"), 1) : "-"));
    html += Card("Ad impressions", Int(impressions), "paid, all formats");
    html += Card("Ad revenue", "$" + Fixed(revenue, 4), "all formats");
    html += "</section>";

    std::vector<Bar> days, hist, rev;
    std::vector<Point> rates;
    for (const J& d : f.value("sessions_per_day", J::array())) {
        std::string day = Str(d, "day");
        // Cuts "YYYY-MM-DD" to "MM-DD" to fit under a bar; anything shorter than ten characters is
        // kept whole.
        days.push_back({day.size() >= 10 ? day.substr(5) : day, Num(d, "sessions"),
                        Int(Num(d, "sessions")), ""});
    }
    for (const J& l : f.value("levels", J::array())) {
        // A row without a numeric level cannot be placed on the curve, but the Levels table below
        // still lists it.
        if (!Has(l, "level")) continue;
        // Level 15 is marked because 14 mod 7 is 0, and level 14 is not because 13 mod 7 is 6.
        // Level 1 needs the separate test, as 0 mod 7 is 0 too.
        const double level = Num(l, "level");
        // The game meets a boss after every seventh normal win and reports it under the level
        // number it was met at: 8, 15, 22...
        const bool boss = level > 1 && std::fmod(level - 1, kBossEvery) == 0;
        // A level without a win_rate becomes a point that is not known, which RateLine draws as a
        // gap instead of a drop to 0 %.
        rates.push_back({"L" + Str(l, "level"), Num(l, "win_rate"), Has(l, "win_rate"), boss});
    }
    for (const J& b : fps.value("histogram", J::array())) {
        // Each bucket is labelled as ten wide from its lower bound: 50 becomes "50-59", and from
        // 120 upwards the label is open-ended.
        const double from = Num(b, "from");
        const std::string label = from >= 120 ? "120+" : Int(from) + "-" + Int(from + 9);
        hist.push_back({label, Num(b, "sessions"), Int(Num(b, "sessions")), ""});
    }
    for (const J& a : f.value("ads", J::array()))
        rev.push_back({Str(a, "format"), Num(a, "revenue"), "$" + Fixed(Num(a, "revenue"), 4), ""});

    html += "<section class=\"plots\">";
    html += "<div class=\"panel\">" + BarChart("Sessions per day", days, kBlue) + "</div>";
    html += "<div class=\"panel\">" + RateLine("Win rate per level", rates) + "</div>";
    html += "<div class=\"panel\">" + BarChart("Sessions by average fps", hist, kNavy) + "</div>";
    html += "<div class=\"panel\">" + BarChart("Ad revenue per format", rev, kGold) + "</div>";
    html += "</section>";

    html +=
        "<section class=\"panel\"><h2>Levels</h2><table><tr><th>Level</th><th>Started</th>"
        "<th>Won</th><th>Lost</th><th>Win rate</th></tr>";
    for (const J& l : f.value("levels", J::array()))
        html += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                            HtmlEscape(Str(l, "level")), Int(Num(l, "started")), Int(Num(l, "won")),
                            Int(Num(l, "lost")),
                            Has(l, "win_rate") ? Percent(Num(l, "win_rate")) : "-");
    html += "</table></section>";

    html +=
        "<section class=\"panel\"><h2>Ads per format</h2><table><tr><th>Format</th>"
        "<th>Shows</th><th>Clicks</th><th>Paid impressions</th><th>Revenue</th>"
        "<th>eCPM</th></tr>";
    for (const J& a : f.value("ads", J::array()))
        html += fmt::format(
            "<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>${}</td><td>{}</td></tr>",
            HtmlEscape(Str(a, "format")), Int(Num(a, "shows")), Int(Num(a, "clicks")),
            Int(Num(a, "impressions")), Fixed(Num(a, "revenue"), 4),
            Has(a, "ecpm") ? "$" + Fixed(Num(a, "ecpm"), 2) : "-");
    html += "</table></section>";

    html += fmt::format(
        "<section class=\"panel\"><h2>Cross-promotion</h2><p>{} requests, {} displays, {} "
        "clicks</p><table><tr><th>Promoted game</th><th>Requests answered</th><th>Displays</th>"
        "<th>Clicks</th></tr>",
        Int(Num(promo, "requests")), Int(Num(promo, "displays")), Int(Num(promo, "clicks")));
    for (const J& g : promo.value("games", J::array())) {
        const std::string key = Str(g, "game_key");
        // A request without a game key still gets its row, with a placeholder in place of an empty
        // cell.
        html += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                            key.empty() ? "(none named)" : HtmlEscape(key), Int(Num(g, "requests")),
                            Int(Num(g, "displays")), Int(Num(g, "clicks")));
    }
    html += "</table></section>";

    html +=
        "<section class=\"panel\"><h2>Events</h2><table><tr><th>Event</th><th>Total</th>"
        "</tr>";
    for (const J& e : f.value("events", J::array()))
        html += fmt::format("<tr><td>{}</td><td>{}</td></tr>", HtmlEscape(Str(e, "key")),
                            Int(Num(e, "total")));
    html += "</table></section></main></body></html>\n";
    return html;
}

}  // namespace games_service
