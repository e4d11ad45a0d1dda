/*
 * Turns the command line into an AppOptions record and works out the default data directory.
 * ParseOptions binds options to the record's fields, so parsing writes straight into the caller's
 * object; an empty result means carry on, a number is the exit code to end with. The window size
 * takes a detour through a local string and is checked after parsing. GameSeconds is the validator
 * shared by the options that take a game time.
 */
#include "app/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

namespace carsmash {

namespace {

// Game seconds a run may be asked to reach: finite, not negative, and within a day of play (a
// larger value would only keep a headless run going for longer than anyone waits).
constexpr double kMaxRunSeconds = 24.0 * 60.0 * 60.0;

CLI::Validator GameSeconds() {
    // CLI11 reads an empty string from the validator as a pass and any other text as the error
    // message.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The number must use up the whole text, so "12s" is refused; "inf" and "nan" do
            // parse, and are caught by the finite check.
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
                return "expected a number of seconds, not " + text;
            // Both ends are allowed: 0 and 86400 pass, 86400.5 does not.
            if (value < 0.0 || value > kMaxRunSeconds)
                return "expected seconds from 0 to " + std::to_string(static_cast<int>(kMaxRunSeconds)) + ", not " + text;
            return {};
        },
        "SECONDS");
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, AppOptions& o) {
    // Fields whose options are not given keep the values the caller put in them, so defaults must
    // be set before this call.
    CLI::App cli{"carsmash: hold the throttle, smash through the obstacles, reach the finish."};
    cli.add_flag("--headless", o.headless, "no window, no audio device, virtual clock");
    cli.add_flag("--autoplay", o.autoplay, "a bot plays: starts, holds the throttle, takes the base reward, retries");
    cli.add_flag("--careful", o.careful,
                 "autoplay: let go before trains, hammers and swinging gates from the first try (else only on a retry)");
    cli.add_option("--policy", o.policy,
                   "autoplay: flat-out (retries carefully), careful, human (careful, reacting 0.25 s late) or let-go "
                   "(careful, letting go 1 s in every 4 on a first try)")
        ->check(CLI::IsMember({"flat-out", "careful", "human", "let-go"}));
    cli.add_option("--report", o.report,
                   "autoplay: write a record per level and try to FILE (JSON); FILE.html also draws the campaign");
    cli.add_option("--report-from", o.reportFrom, "with --report FILE.html and no autoplay: draw these report files into one page");
    cli.add_option("--car", o.car, "autoplay: own and drive this car (0-9)")->check(CLI::Range(0, 9));
    cli.add_option("--upgrades", o.upgrades, "autoplay: brake, suspension and engine upgraded to this level")->check(CLI::Range(1, 1000));
    cli.add_option("--levels", o.levels, "stop after N levels")->check(CLI::NonNegativeNumber);
    cli.add_option("--seconds", o.seconds, "headless: stop after this many game seconds")->check(GameSeconds());
    // The returned handles of this option and the next are kept only to state the rules between
    // them: --fresh cannot be combined with --data-dir, and --keep-data is refused without
    // --fresh.
    auto* data = cli.add_option("--data-dir", o.dataDir, "where the profile and analytics.jsonl go");
    auto* fresh = cli.add_flag("--fresh", o.fresh, "use a new temporary data directory, removed at exit")->excludes(data);
    cli.add_flag("--keep-data", o.keepData, "with --fresh: keep the temporary data directory at exit")->needs(fresh);
    cli.add_option("--remote-config", o.remoteConfig, "remote configuration values: a JSON file or an http:// address");
    cli.add_option("--ads", o.ads, "ad network settings file (JSON)");
    cli.add_flag("--offline", o.offline, "behave as if the network were unreachable (no ads or remote values, the no-connection panel)");
    cli.add_option("--seed", o.seed, "seed for the ad network and the autoplay bot");
    cli.add_option("--scenario", o.scenario, "run a scenario file; exit 0 only if it passed");
    cli.add_option("--screenshot", o.screenshot, "write a PNG of a frame to this file");
    cli.add_option("--at", o.screenshotAt, "game seconds at which to take the screenshot")->check(GameSeconds());
    cli.add_flag("--check-content", o.checkContent, "load and validate every scene and template, then exit");
    cli.add_flag("--fullscreen", o.fullscreen, "fullscreen window");
    cli.add_flag("--windowed", o.windowed, "windowed (the default)");
    // Bound by reference, so it has to stay alive until parse has run.
    std::string size;
    cli.add_option("--size", size, "window size WxH (default 540x960)");
    cli.add_flag("--fps", o.fps, "show the frame-time overlay");
    cli.add_flag("--sound-report", o.soundReport,
                 "at exit, print how often each sound played and the mix's peak and limiting (headless runs mix too)");
    cli.add_flag("-v,--verbose", o.verbose, "debug log on");
    cli.add_option("--content", o.contentDir, "content directory (default: the built-in one)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for --help also arrives here as a ParseError. exit prints the help or the
        // error and returns the matching code, 0 for help.
        return cli.exit(e);
    }
    if (!size.empty()) {
        int w = 0, h = 0;
        // Both numbers must be read and lie from 64 to 16384, so "540" alone fails. They go into
        // locals first, which leaves the record's width and height untouched on failure.
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 16384 || h > 16384) {
            std::fprintf(stderr, "--size: expected WxH, for example 540x960\n");
            return 2;
        }
        o.width = w;
        o.height = h;
    }
    return std::nullopt;
}

std::filesystem::path DefaultDataDir() {
    namespace fs = std::filesystem;
    fs::path base;
    // A variable that is set but empty counts as not set and falls through to the next choice.
    // With only HOME=/home/user the result is /home/user/.local/share/carsmash.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    // Only the path is put together; no directory is created here.
    return base / "carsmash";
}

}  // namespace carsmash
