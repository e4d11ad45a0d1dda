// An ad network settings file (config/ads.json, --ads) over the defaults.
#include "platform/sdk/ad_config.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    engine::sdk::AdNetworkConfig config;
    std::vector<std::string> errors;
    config.ApplyFile(fuzz::WriteInput("ads.json", data, size), &errors);
    return 0;
}
