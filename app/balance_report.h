#pragma once
// The balancing report of --autoplay --report FILE: one record per level and try (how it ended,
// why a loss was lost, time, health left, top speed, how well the fixed camera showed the car and
// the road ahead, the car and upgrade levels driven), written as JSON after every try so an
// interrupted sweep keeps what it measured. FILE.html draws one or more such runs as SVG plots
// (health left, time and losses per level and policy).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace carsmash {

struct TryRecord {
    int level = 0;    // shown level number, 1-78
    int attempt = 1;  // 1: the first try of the level
    bool boss = false;
    bool careful = false;     // this try was driven carefully
    std::string result;       // "won", "failed" or "stuck"
    std::string loss;         // of a loss: "health", "fail zone", "hazard", "rival", "timeout"
    std::string hazard;       // of a "hazard" loss: the machinery's kind ("train", "hammer", "cannon"...)
    double seconds = 0.0;     // from the press of start to the outcome screen
    float health = 0.0f;      // left at the end (the health bar)
    float lowestHealth = 1.0f;
    float topSpeed = 0.0f;    // km/h
    float offCentre = 0.0f;   // share of driving frames with the car off the middle 70 % of the width
    float roadAhead = 0.0f;   // share of driving frames with the road 30 m ahead in the picture
    int smokeStage = 0;       // the heaviest smoke shown, 0-3
    bool spun = false;        // the car turned more than 100 degrees from the road
    bool flipped = false;     // the car lay more than 70 degrees from upright
    bool unplanned = false;   // a spin, flip or fall that no machinery caused
    int car = 0, engine = 0, brake = 0, suspension = 0;
    // Per-level fields other measurements add (merged into the record as they stand).
    nlohmann::json extra = nlohmann::json::object();
};

nlohmann::json ToJson(const TryRecord& r);

class BalanceReport {
public:
    // `file` ending in .html gets the plots as well as FILE.json beside it.
    BalanceReport(std::filesystem::path file, std::string policy);
    void Add(TryRecord r);  // and writes the files again
    const std::vector<TryRecord>& records() const { return records_; }
    nlohmann::json Document() const;

private:
    void Write() const;
    std::filesystem::path file_;
    std::string policy_;
    std::vector<TryRecord> records_;
};

// The figures of one run (a document as BalanceReport writes it).
struct RunSummary {
    std::string policy;
    int levels = 0, firstWins = 0, late = 0, lateLost = 0, mostTries = 0, unplanned = 0;
    float lowestWin = 1.0f, worstOff = 0.0f, worstAhead = 1.0f;
    std::map<std::string, int> reasons;  // lost tries by loss reason
    std::map<std::string, int> hazards;  // lost tries by the kind of machinery, of the "hazard" losses
    int smoke[4] = {0, 0, 0, 0};         // tries by the heaviest smoke shown
    // Frame times (ms) of the tries that carry them: the slowest 99th percentile and worst frame.
    double worstP99Ms = 0.0, worstFrameMs = 0.0;
    int worstFrameLevel = 0;
    int Reason(const std::string& r) const {
        auto it = reasons.find(r);
        return it == reasons.end() ? 0 : it->second;
    }
};
RunSummary Summarise(const nlohmann::json& run);
std::string SummaryText(const RunSummary& summary);

// The page for `runs` (documents as BalanceReport writes them, one per policy).
std::string BalanceHtml(const std::vector<nlohmann::json>& runs);
// Reads report documents, writes the page. False with `error` set on a file it cannot use.
bool WriteBalanceHtml(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& out,
                      std::string* error);

}  // namespace carsmash
