/*
 * Turns the tries of a bot run into a JSON document and, for an .html target, a page of SVG plots
 * with a table. BalanceReport keeps its records in memory, and Add writes the whole document again
 * through WriteText. Reading goes the other way: Levels folds a document's records into one
 * LevelView per level, Summarise adds the figures counted over tries, and SummaryText and
 * BalanceHtml present both. The live report and WriteBalanceHtml share this path, so a field
 * renamed in ToJson must be renamed in Levels and Summarise too.
 */
#include "app/balance_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace carsmash {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Nearest multiple of `unit`, which must not be 0: 0.8567 with unit 0.001 is 857 units, so 0.857.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

// The lengths are compared first because sizes are unsigned: for a text shorter than `tail` the
// subtraction would wrap to a huge offset. Case counts, so ".HTML" does not match ".html".
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes a ".part" file beside the target and renames it over the target once complete, so a run
// stopped midway leaves the previous file readable. Returns false on failure, with the target not
// yet replaced.
bool WriteText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    // The error is not looked at here: without the folder the open below fails, and the rename
    // sets `ec` afresh.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const fs::path tmp = file.string() + ".part";
    {
        // The inner scope closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // Output is buffered, so a full disk may not show before the flush.
        if (!out.flush()) return false;
    }
    fs::rename(tmp, file, ec);
    return !ec;
}

// For text between tags. The apostrophe passes through unchanged while the page quotes its
// attributes with apostrophes, so the result does not belong inside an attribute value.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Num(double v, int decimals = 1) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// What one policy's run says, level by level.
struct LevelView {
    // A level without records keeps `seen` false, and the loops that read health or camera figures
    // skip it.
    bool seen = false, boss = false;
    bool firstWon = false;
    float firstHealth = 0.0f;  // first try's health at the end (0 when lost)
    // Below 0 until a try is won; the time plot leaves such levels out.
    double winSeconds = -1.0;
    int tries = 0, losses = 0;
    std::map<std::string, int> reasons;
    // The worst of the level's tries, so both start at their best value: car centred, road in
    // view.
    float offCentre = 0.0f, roadAhead = 1.0f;
};

// One view per level, indexed by the level number itself, so slot 0 stays unused. `maxLevel` is
// only ever raised, which lets a caller pass the same variable for several runs and get the
// highest level of them all. A field of the wrong JSON type makes value() throw.
std::vector<LevelView> Levels(const json& run, int* maxLevel) {
    std::vector<LevelView> v(79);
    for (const json& r : run.value("records", json::array())) {
        const int level = r.value("level", 0);
        // Keeps the index inside the 79 slots; a record without a level reads as 0 and is dropped
        // here.
        if (level < 1 || level > 78) continue;
        *maxLevel = std::max(*maxLevel, level);
        LevelView& l = v[level];
        l.seen = true;
        l.boss = r.value("boss", false);
        ++l.tries;
        const bool won = r.value("result", "") == "won";
        // Later tries leave the first-try figures alone: lost on attempt 1 and won on attempt 2
        // still gives firstWon false and firstHealth 0.
        if (r.value("attempt", 1) == 1) {
            l.firstWon = won;
            l.firstHealth = won ? r.value("health", 0.0f) : 0.0f;
        }
        // The first win in record order is kept; a later win of the same level does not replace
        // it.
        if (won && l.winSeconds < 0.0) l.winSeconds = r.value("seconds", 0.0);
        if (!won) {
            ++l.losses;
            ++l.reasons[r.value("loss", std::string("unknown"))];
        }
        l.offCentre = std::max(l.offCentre, r.value("offCentre", 0.0f));
        l.roadAhead = std::min(l.roadAhead, r.value("roadAhead", 1.0f));
    }
    return v;
}

// Indexed with the run's number modulo 5, so a sixth run takes the first colour again.
const char* kPolicyColours[] = {"#d9412b", "#2b7bd9", "#2aa84a", "#9b4fd0", "#e0a21b"};
// The map sorts by name, as LevelView::reasons does, so the legend and the stacked bars follow the
// same order.
const std::map<std::string, std::string> kReasonColours = {
    {"health", "#e0a21b"}, {"fail zone", "#7a5230"}, {"hazard", "#d9412b"},
    {"rival", "#9b4fd0"},  {"timeout", "#777777"},   {"unknown", "#bbbbbb"}};

// One plot: levels along x, `rows` series drawn by `draw` into a box of the given height.
struct Plot {
    int levels;
    double width = 1100, height = 220, left = 46, right = 12, top = 26, bottom = 26;
    // Centre of a level's slot. With 10 levels a slot is 104.2 wide (1042 / 10), so level 1 sits
    // at 98.1; X(0.5) is the left edge of the plot and X(levels + 0.5) the right one.
    double X(double level) const { return left + (level - 0.5) / levels * (width - left - right); }
    // SVG's y grows downwards, hence the 1 - v / max: at height 220 the value 0 lies at 194 and
    // `max` at 26. `max` must not be 0.
    double Y(double v, double max) const { return top + (1.0 - v / max) * (height - top - bottom); }
    // Title, five grid lines with their values, and the level numbers. A `max` of 40 gives 0, 10,
    // 20, 30 and 40; below 2 the labels get two decimals, as whole numbers would all read 0 or 1.
    std::string Frame(const std::string& title, double max, const std::string& unit) const {
        std::ostringstream s;
        s << "<text x='" << left << "' y='16' class='t'>" << Escape(title) << "</text>";
        for (int i = 0; i <= 4; ++i) {
            const double v = max * i / 4.0, y = Y(v, max);
            s << "<line x1='" << left << "' x2='" << width - right << "' y1='" << y << "' y2='" << y << "' class='g'/>";
            s << "<text x='" << left - 4 << "' y='" << y + 4 << "' class='a' text-anchor='end'>" << Num(v, max < 2 ? 2 : 0)
              << unit << "</text>";
        }
        for (int level = 1; level <= levels; ++level) {
            if (level % 6 != 0 && level != 1) continue;
            s << "<text x='" << X(level) << "' y='" << height - 8 << "' class='a' text-anchor='middle'>" << level << "</text>";
        }
        return s.str();
    }
};

}  // namespace

// Rounding keeps the file readable: a float 0.85 widened to double would otherwise be written as
// 0.8500000238418579.
json ToJson(const TryRecord& r) {
    json j = {{"level", r.level},
              {"attempt", r.attempt},
              {"boss", r.boss},
              {"careful", r.careful},
              {"result", r.result},
              {"seconds", Round(r.seconds, 0.01)},
              {"health", Round(r.health, 0.001)},
              {"lowestHealth", Round(r.lowestHealth, 0.001)},
              {"topSpeed", Round(r.topSpeed, 0.1)},
              {"offCentre", Round(r.offCentre, 0.0001)},
              {"roadAhead", Round(r.roadAhead, 0.0001)},
              {"smokeStage", r.smokeStage},
              {"spun", r.spun},
              {"flipped", r.flipped},
              {"unplanned", r.unplanned},
              {"car", r.car},
              {"engine", r.engine},
              {"brake", r.brake},
              {"suspension", r.suspension}};
    // Left out when empty, so that a reader's default ("unknown") applies instead of an empty
    // reason.
    if (!r.loss.empty()) j["loss"] = r.loss;
    if (!r.hazard.empty()) j["hazard"] = r.hazard;
    // The record's own fields win: an extra entry with a name already present is dropped.
    for (auto it = r.extra.begin(); it != r.extra.end(); ++it)
        if (!j.contains(it.key())) j[it.key()] = it.value();
    return j;
}

BalanceReport::BalanceReport(fs::path file, std::string policy) : file_(std::move(file)), policy_(std::move(policy)) {}

json BalanceReport::Document() const {
    json records = json::array();
    for (const TryRecord& r : records_) records.push_back(ToJson(r));
    return {{"policy", policy_}, {"records", records}};
}

// The whole history is written again each time, so a write that failed is made good by the next
// one that succeeds.
void BalanceReport::Add(TryRecord r) {
    records_.push_back(std::move(r));
    Write();
}

// For "sweep.html" the data goes to "sweep.json" and the page to "sweep.html"; for another name
// only the JSON is written, under that name. A failure is printed and the run goes on.
void BalanceReport::Write() const {
    const json doc = Document();
    const bool html = EndsWith(file_.string(), ".html");
    // replace_extension changes the path it is called on, hence the copy.
    const fs::path jsonFile = html ? fs::path(file_).replace_extension(".json") : file_;
    if (!WriteText(jsonFile, doc.dump(1) + "\n")) std::fprintf(stderr, "carsmash: cannot write %s\n", jsonFile.c_str());
    if (html && !WriteText(file_, BalanceHtml({doc}))) std::fprintf(stderr, "carsmash: cannot write %s\n", file_.c_str());
}

// Two passes: the first counts levels from the views, the second counts tries from the raw
// records. With no records the starting values remain, so lowestWin and worstAhead read 1.
RunSummary Summarise(const json& run) {
    RunSummary m;
    m.policy = run.value("policy", std::string("run"));
    int maxLevel = 1;
    const std::vector<LevelView> views = Levels(run, &maxLevel);
    for (int level = 1; level <= maxLevel; ++level) {
        const LevelView& l = views[level];
        if (!l.seen) continue;
        ++m.levels;
        m.firstWins += l.firstWon;
        // With levels 6, 7 and 8 played and only 7 lost at first, `late` is 2 and `lateLost` 1.
        if (level >= 7) ++m.late, m.lateLost += !l.firstWon;
        m.mostTries = std::max(m.mostTries, l.tries);
        for (const auto& [reason, n] : l.reasons) m.reasons[reason] += n;
        m.worstOff = std::max(m.worstOff, l.offCentre);
        m.worstAhead = std::min(m.worstAhead, l.roadAhead);
    }
    for (const json& r : run.value("records", json::array())) {
        if (r.value("result", "") == "won") m.lowestWin = std::min(m.lowestWin, r.value("health", 1.0f));
        m.unplanned += r.value("unplanned", false);
        if (r.value("result", "") != "won" && r.value("loss", "") == "hazard") ++m.hazards[r.value("hazard", std::string("unknown"))];
        // The clamp keeps the index inside smoke[4] whatever number the document holds.
        const int smoke = std::clamp(r.value("smokeStage", 0), 0, 3);
        ++m.smoke[smoke];
        // Optional: ToJson has no such field of its own, so it can reach a record through
        // TryRecord::extra.
        if (auto f = r.find("frameTimesMs"); f != r.end() && f->is_object()) {
            m.worstP99Ms = std::max(m.worstP99Ms, f->value("p99", 0.0));
            // Strictly greater, so of equal worst frames the first one's level is kept.
            if (const double worst = f->value("max", 0.0); worst > m.worstFrameMs) {
                m.worstFrameMs = worst;
                m.worstFrameLevel = r.value("level", 0);
            }
        }
    }
    return m;
}

// One line of text for the terminal and the foot of the page. snprintf cuts the main part at 511
// characters instead of overrunning, so a very long policy name costs the end of the sentence.
std::string SummaryText(const RunSummary& m) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "%s: %d levels, %d won on the first try; from level 7 %d of %d lost on the first try; at most %d tries; "
                  "lowest winning health %.0f %%; losses health %d, fail zone %d, hazard %d, rival %d, timeout %d; "
                  "tries with smoke stage 1/2/3: %d/%d/%d; unplanned spins, flips or falls %d; worst level: car off the "
                  "middle %.1f %% of frames, road ahead in view %.1f %%",
                  m.policy.c_str(), m.levels, m.firstWins, m.lateLost, m.late, m.mostTries, 100.0 * m.lowestWin, m.Reason("health"),
                  m.Reason("fail zone"), m.Reason("hazard"), m.Reason("rival"), m.Reason("timeout"), m.smoke[1], m.smoke[2],
                  m.smoke[3], m.unplanned, 100.0 * m.worstOff, 100.0 * m.worstAhead);
    std::string text = b;
    if (!m.hazards.empty()) {
        text += "; hazard losses by kind:";
        const char* sep = " ";
        // The separator changes after the first entry, giving "by kind: hammer 2, train 1".
        for (const auto& [kind, n] : m.hazards) text += sep + kind + " " + std::to_string(n), sep = ", ";
    }
    // Stays 0 when no try carried frame times, and the part is then left out.
    if (m.worstFrameMs > 0.0) {
        std::snprintf(b, sizeof b, "; frames: slowest 99th percentile %.2f ms, worst frame %.2f ms (level %d)",
                      m.worstP99Ms, m.worstFrameMs, m.worstFrameLevel);
        text += b;
    }
    return text;
}

// Draws runs over one shared level axis: with one run up to level 12 and another up to 78, both
// are plotted over 78. `views`, `names` and `runs` keep the same order, so index i is the same
// run, and colour, throughout. Each plot is built in its own stream and then wrapped in its svg
// element.
std::string BalanceHtml(const std::vector<json>& runs) {
    int levels = 1;
    std::vector<std::vector<LevelView>> views;
    std::vector<std::string> names;
    for (const json& run : runs) {
        views.push_back(Levels(run, &levels));
        names.push_back(run.value("policy", std::string("run")));
    }
    const Plot p{levels};
    std::ostringstream s;
    s << "<!DOCTYPE html><html><head><meta charset='utf-8'><title>carsmash campaign balance</title><style>"
         "body{font:13px sans-serif;margin:16px;color:#222}svg{display:block;margin:8px 0 18px}"
         ".t{font-weight:bold;font-size:13px}.a{font-size:10px;fill:#555}.g{stroke:#ddd}"
         "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}"
         "th:first-child,td:first-child{text-align:left}</style></head><body>"
         "<h2>carsmash: the campaign as the bot played it</h2><p>";
    for (std::size_t i = 0; i < names.size(); ++i)
        s << "<span style='color:" << kPolicyColours[i % 5] << "'>&#9632; " << Escape(names[i]) << "</span> &nbsp; ";
    s << "&nbsp; boss levels are shaded.</p>";

    // Called before the grid and curves because SVG paints in document order and the bands must
    // lie behind. Boss flags come from the first run; each sixth level is shaded whether or not it
    // was played. Without runs a blank set of levels stands in.
    auto shade = [&](std::ostringstream& o) {
        const auto& any = views.empty() ? std::vector<LevelView>(79) : views[0];
        for (int level = 1; level <= levels; ++level)
            if (any[level].boss || level % 6 == 0)
                o << "<rect x='" << p.X(level - 0.5) << "' y='" << p.top << "' width='" << p.X(1.5) - p.X(0.5)
                  << "' height='" << p.height - p.top - p.bottom << "' fill='#f3eefa'/>";
    };

    // Health left after the first try (a loss counts 0).
    {
        std::ostringstream o;
        shade(o);
        o << p.Frame("Health left after the first try (0: lost)", 1.0, "");
        for (std::size_t i = 0; i < views.size(); ++i) {
            std::string pts;
            for (int level = 1; level <= levels; ++level) {
                const LevelView& l = views[i][level];
                if (!l.seen) continue;
                const double x = p.X(level), y = p.Y(l.firstHealth, 1.0);
                pts += Num(x) + "," + Num(y) + " ";
                // A won first try is a filled dot at its health, a lost one a white dot on the
                // zero line.
                o << "<circle cx='" << x << "' cy='" << y << "' r='2.6' fill='" << (l.firstWon ? kPolicyColours[i % 5] : "#fff")
                  << "' stroke='" << kPolicyColours[i % 5] << "'><title>" << Escape(names[i]) << ", level " << level << ": "
                  << (l.firstWon ? "won, health " + Num(100.0 * l.firstHealth, 0) + " %" : std::string("lost")) << "</title></circle>";
            }
            o << "<polyline fill='none' stroke-width='1' stroke-opacity='0.6' stroke='" << kPolicyColours[i % 5] << "' points='" << pts
              << "'/>";
        }
        s << "<svg width='" << p.width << "' height='" << p.height << "'>" << o.str() << "</svg>";
    }
    // Time to the win.
    {
        // The axis ends at a multiple of 20: a longest win of 47 s gives 60. Starting from 10
        // keeps it at 20 or more, so Y never divides by 0.
        double max = 10.0;
        for (const auto& v : views)
            for (const LevelView& l : v) max = std::max(max, l.winSeconds);
        max = std::ceil(max / 20.0) * 20.0;
        std::ostringstream o;
        shade(o);
        o << p.Frame("Seconds from start to the win (the winning try)", max, " s");
        for (std::size_t i = 0; i < views.size(); ++i) {
            std::string pts;
            for (int level = 1; level <= levels; ++level) {
                const LevelView& l = views[i][level];
                // Levels never won add no point, and the line joins their neighbours directly.
                if (l.winSeconds < 0.0) continue;
                pts += Num(p.X(level)) + "," + Num(p.Y(l.winSeconds, max)) + " ";
            }
            o << "<polyline fill='none' stroke-width='1.5' stroke='" << kPolicyColours[i % 5] << "' points='" << pts << "'/>";
        }
        s << "<svg width='" << p.width << "' height='" << p.height << "'>" << o.str() << "</svg>";
    }
    // Losses per level, one band per policy, stacked by reason.
    {
        Plot band = p;
        // 52 px per run plus 46 for the title and the level numbers: two runs give 150, with base
        // lines at 78 and 130.
        band.height = 46.0 + 52.0 * std::max<std::size_t>(1, views.size());
        std::ostringstream o;
        // This text element is left open: each turn of the legend loop closes the one before it
        // and opens its own, and the last is closed after the loop.
        o << "<text x='" << p.left << "' y='16' class='t'>Lost tries per level, by reason:";
        double lx = p.left + 210;
        for (const auto& [reason, colour] : kReasonColours) {
            o << "</text><rect x='" << lx << "' y='7' width='10' height='10' fill='" << colour << "'/><text x='" << lx + 13
              << "' y='16' class='a'>" << reason;
            lx += 80;
        }
        o << "</text>";
        for (std::size_t i = 0; i < views.size(); ++i) {
            const double base = 26.0 + 52.0 * (i + 1);
            o << "<text x='" << p.left - 4 << "' y='" << base - 20 << "' class='a' text-anchor='end'>" << Escape(names[i]) << "</text>";
            o << "<line x1='" << p.left << "' x2='" << p.width - p.right << "' y1='" << base << "' y2='" << base << "' class='g'/>";
            for (int level = 1; level <= levels; ++level) {
                const LevelView& l = views[i][level];
                double y = base;
                // Bars grow upwards from the base line, 14 px per lost try. One fail zone and two
                // health losses give a 14 px bar with a 28 px bar on top of it.
                for (const auto& [reason, n] : l.reasons) {
                    // A reason without a colour of its own is drawn grey rather than left out.
                    const auto c = kReasonColours.find(reason);
                    const double h = 14.0 * n;
                    o << "<rect x='" << p.X(level) - 4 << "' y='" << y - h << "' width='8' height='" << h << "' fill='"
                      << (c != kReasonColours.end() ? c->second : "#bbb") << "'><title>level " << level << ": " << n << " "
                      << Escape(reason) << "</title></rect>";
                    y -= h;
                }
            }
        }
        for (int level = 1; level <= levels; ++level)
            if (level % 6 == 0 || level == 1)
                o << "<text x='" << p.X(level) << "' y='" << band.height - 6 << "' class='a' text-anchor='middle'>" << level << "</text>";
        s << "<svg width='" << p.width << "' height='" << band.height << "'>" << o.str() << "</svg>";
    }
    // The fixed camera: the car off the middle 70 % and the road ahead out of the picture.
    {
        std::ostringstream o;
        shade(o);
        // The scale ends at 10 %, and larger shares are clamped to the top edge, so 0.25 is drawn
        // as 0.1. The dashed curve shows the share out of view: roadAhead 0.97 is drawn at 0.03.
        o << p.Frame("Worst share of frames: car off the middle 70 % (solid), road 30 m ahead out of view (dashed)", 0.1, "");
        for (std::size_t i = 0; i < views.size(); ++i) {
            std::string off, ahead;
            for (int level = 1; level <= levels; ++level) {
                const LevelView& l = views[i][level];
                if (!l.seen) continue;
                off += Num(p.X(level)) + "," + Num(p.Y(std::min(0.1f, l.offCentre), 0.1)) + " ";
                ahead += Num(p.X(level)) + "," + Num(p.Y(std::min(0.1f, 1.0f - l.roadAhead), 0.1)) + " ";
            }
            o << "<polyline fill='none' stroke='" << kPolicyColours[i % 5] << "' points='" << off << "'/>";
            o << "<polyline fill='none' stroke-dasharray='4 3' stroke='" << kPolicyColours[i % 5] << "' points='" << ahead << "'/>";
        }
        // A reference line at a share of 2 %.
        o << "<line x1='" << p.left << "' x2='" << p.width - p.right << "' y1='" << p.Y(0.02, 0.1) << "' y2='" << p.Y(0.02, 0.1)
          << "' stroke='#d9412b' stroke-dasharray='2 2'/>";
        s << "<svg width='" << p.width << "' height='" << p.height << "'>" << o.str() << "</svg>";
    }
    // The figures, per policy.
    s << "<table><tr><th>policy</th><th>levels</th><th>first-try wins</th><th>first-try losses from level 7</th>"
         "<th>most tries</th><th>lowest winning health</th><th>losses: health / fail zone / hazard / rival / timeout</th>"
         "<th>smoke stages seen</th><th>unplanned</th><th>worst off-centre</th><th>worst road ahead</th></tr>";
    // Summarise counts the run again from its document, so table and closing lines hold the same
    // figures as the terminal text.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunSummary m = Summarise(runs[i]);
        s << "<tr><td style='color:" << kPolicyColours[i % 5] << "'>" << Escape(m.policy) << "</td><td>" << m.levels << "</td><td>"
          << m.firstWins << "</td><td>" << m.lateLost << " of " << m.late << "</td><td>" << m.mostTries << "</td><td>"
          << Num(100.0 * m.lowestWin, 0) << " %</td><td>" << m.Reason("health") << " / " << m.Reason("fail zone") << " / "
          << m.Reason("hazard") << " / " << m.Reason("rival") << " / " << m.Reason("timeout") << "</td><td>" << m.smoke[1] << " / "
          << m.smoke[2] << " / " << m.smoke[3] << "</td><td>" << m.unplanned << "</td><td>" << Num(100.0 * m.worstOff, 1)
          << " %</td><td>" << Num(100.0 * m.worstAhead, 1) << " %</td></tr>";
    }
    s << "</table><p>";
    for (const json& run : runs) s << Escape(SummaryText(Summarise(run))) << "<br>";
    s << "</p></body></html>\n";
    return s.str();
}

// `error` must point to a string, as each failure writes to it. One unusable input ends the call
// before anything is written.
bool WriteBalanceHtml(const std::vector<fs::path>& inputs, const fs::path& out, std::string* error) {
    std::vector<json> runs;
    for (const fs::path& in : inputs) {
        std::ifstream f(in, std::ios::binary);
        if (!f) return *error = "cannot read " + in.string(), false;
        // With exceptions switched off, a syntax error comes back as a discarded value, tested
        // below.
        json doc = json::parse(f, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("records") || !doc["records"].is_array())
            return *error = in.string() + ": not a balance report", false;
        runs.push_back(std::move(doc));
    }
    std::string page;
    // The check above covers only the outer shape; a field such as a level given as text throws
    // from value() while the page is built.
    try {
        page = BalanceHtml(runs);
    } catch (const nlohmann::json::exception& e) {
        return *error = std::string("a report holds a field of the wrong kind: ") + e.what(), false;
    }
    if (!WriteText(out, page)) return *error = "cannot write " + out.string(), false;
    // Outside the try block because BalanceHtml has already summarised these same runs, so a wrong
    // type would have shown there.
    for (const json& run : runs) std::printf("%s\n", SummaryText(Summarise(run)).c_str());
    return true;
}

}  // namespace carsmash
