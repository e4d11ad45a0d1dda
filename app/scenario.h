#pragma once
// The scenario driver: a JSON file sets up a profile, remote values and ad behaviour, then drives
// the game through steps and checks what happened. QA writes scenarios without a compiler.
//
//   { "profile": {"LevelNo": 0}, "remote_config": {...}, "ads": {...},
//     "network": "offline",                  // the device's route from the start (see below)
//     "start": "Game",                       // "Game" (default): steps begin once the game scene
//                                            // has run its first frame; "Splash": at once
//     "frameRate": 10,                       // frames a second the device manages (5-240): each
//                                            // frame advances the clock by 1/frameRate (default:
//                                            // the game's own rate, 60)
//     "steps": [
//       {"network": "offline"},              // the device's route from now on: "offline" (none),
//                                            // "online" (a local network) or "device" (ask it);
//                                            // only the connectivity guard sees it, the ad and
//                                            // remote-config stand-ins keep their own settings
//       {"tap": "GameManager.MoveAI"},       // a button named by a field or path, or an operation;
//                                            // "overlay:consent" answers the consent form
//       {"hold": "throttle"}, {"release": "throttle"},   // throttle or brake
//       {"wait": 2.5},                       // game seconds
//       {"background": 30},                  // the app goes to the background for 30 s of ad
//                                            // time (no game frames), then comes back
//       {"until": {...}, "timeout": 90, "while": {...}}, // step until true; "while" must hold meanwhile
//       {"expect": {...}},                   // must hold now
//       {"record": {"base": "GameManager.tempGold", "coins": "pref:Coins"}}  // keep numbers for later
//     ] }
//
// The "remote_config" and "ads" blocks go to the hooks when given, else to the runtime's own
// UseRemoteValues and ApplyAdSettings.
//
// Conditions (all given must hold): "pref": {key: int or comparison}, "active": name or [names],
// "inactive": name or [names], "text": {name: text}, "fill": {name: number}, "timeScale": number,
// "soundPaused": bool (the listener's pause over all sound),
// "event" / "noEvent": text or [texts] (some / no line of analytics.jsonl carries it anywhere),
// "line" / "noLine": {fields} or [{fields}] (some / no line has every field given, with its
// value; objects are matched field by field: {"sdk": "progression", "status": 2}), "scene": name,
// "value": {"Class.field": number | bool | text | {"<"|"<="|">"|">="|"==": number}},
// "speed": {name: number or comparison} (km/h of the object's rigid body),
// "inside": {"object": name, "region": name} (the object's position within the region's box
// collider), "overlay": "consent" | "ad" | "none" (what the ad layer shows over the game),
// "near": {"object": name, "to": name, "max": metres} (distance between two objects)
// or {"object": name, "spline": name, "max": metres} (to the nearest point of a track spline).
// Wherever a number is compared it may be written as a sum of products of numbers and recorded
// values: "$base", "$base*3", "$coins+$base" (a pref given as a plain integer is compared exactly
// and must exist unless it is 0).
//
// Names: "Class.field" is that field of the live component of the class ("GameManager.CompletePanel");
// "where:Class.field" takes the component on the object `where` names (a path, a tag or a field:
// "GameManager.AICar:FollowTrack.IsAI"); "tag:Finish" is the first active object with the tag;
// anything else is an object path in the active scene.
//
// The whole file is checked before anything runs: an unknown key (at the top, in a step or in a
// condition), a step with no action or with two, or an argument of the wrong shape (a negative
// wait, a condition with nothing in it) fails with the step and the key named.
// A failed step stops the run; the report names the step and what it saw.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace carsmash {

class Runtime;

struct ScenarioHooks {
    // Given the scenario's "remote_config" and "ads" objects before the game scene starts.
    std::function<void(const nlohmann::json&)> remoteConfig;
    std::function<void(const nlohmann::json&)> ads;
    // After every frame the scenario steps (a screenshot at a set time).
    std::function<void()> afterFrame;
};

struct ScenarioResult {
    bool passed = false;
    std::string report;  // one line per step, and the failure
};

// Runs a parsed scenario on a runtime that has not started yet.
ScenarioResult RunScenario(Runtime& runtime, const nlohmann::json& scenario, const ScenarioHooks& hooks = {});

// Reads and runs a scenario file, prints the report; the exit code of --scenario (0 passed,
// 1 failed, 2 the file could not be read).
int RunScenarioFile(Runtime& runtime, const std::filesystem::path& file, const ScenarioHooks& hooks = {},
                    std::FILE* out = stdout);

}  // namespace carsmash
