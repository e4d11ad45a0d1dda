// A scenario file (--scenario) run by the scenario driver on a headless game.
#include "app/runtime.h"
#include "app/scenario.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    carsmash::AppOptions options;
    options.headless = true;
    options.dataDir = fuzz::ScratchDir() / "scenario-data";
    std::error_code ec;
    std::filesystem::remove_all(options.dataDir, ec);
    carsmash::Runtime runtime(options);
    carsmash::RunScenario(runtime, doc);
    return 0;
}
