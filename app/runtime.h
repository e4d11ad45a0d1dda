#pragma once
// Puts the game together: the engine, its systems, the SDK stand-ins and every component class,
// on a data directory. The headless runner, the window and the scenario driver all drive one.

#include <filesystem>
#include <memory>

#include "app/options.h"
#include "platform/core/engine.h"

namespace carsmash {

class Runtime {
public:
    explicit Runtime(const AppOptions& options);
    ~Runtime();

    engine::Engine& engine() { return *engine_; }
    const AppOptions& options() const { return options_; }
    const std::filesystem::path& dataDir() const { return data_dir_; }

    // Opens the splash scene (index 0), which goes on to the game scene.
    void Start();
    // One frame: on the virtual clock when headless, else `unscaledDt` of real time.
    void Frame(double unscaledDt);
    void StepFrame() { Frame(1.0 / engine_->time().FrameRateOrDefault()); }

private:
    AppOptions options_;
    std::filesystem::path data_dir_;
    std::unique_ptr<engine::Engine> engine_;
};

// Every component class the content may name.
void RegisterAllComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
