#pragma once
// The command line of carsmash.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace carsmash {

struct AppOptions {
    bool headless = false;
    bool autoplay = false;
    bool careful = false;  // the bot waits for moving machinery from the first try
    std::string policy;    // the bot's driving: "flat-out" (the default), "careful", "human"
    std::string report;    // the balancing report: FILE (JSON) or FILE.html (plots and JSON)
    std::vector<std::string> reportFrom;
    int car = -1;          // autoplay: own and drive this car (0-9)
    int upgrades = 0;      // autoplay: brake, suspension and engine at this level (0: as stored)  // report documents to draw into --report FILE.html
    int levels = 0;                 // 0: no limit
    double seconds = 0.0;           // headless: stop after this much game time (0: no limit)
    std::filesystem::path dataDir;  // empty: the user's data directory
    bool fresh = false;
    bool keepData = false;          // --fresh: leave the temporary directory behind
    std::string remoteConfig;       // file or http:// address
    std::string ads;                // ad network settings file
    bool offline = false;           // no network: ads, remote config and the device's route
    std::optional<unsigned> seed;
    std::string scenario;
    std::string screenshot;
    double screenshotAt = 0.0;
    bool checkContent = false;
    bool fullscreen = false;
    bool windowed = false;
    int width = 540;
    int height = 960;
    bool fps = false;
    bool soundReport = false;       // at exit, print what was played and how loud the mix got
    bool verbose = false;
    std::filesystem::path contentDir;
};

// Parses argv. Returns an exit code when the program should stop at once (help, bad usage).
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out);

// The user's data directory for the profile and the analytics record (created if missing).
std::filesystem::path DefaultDataDir();

}  // namespace carsmash
