// config/links.json: the privacy-policy address the settings panel opens.
#include "game/frontend/settings_panel.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    const auto file = fuzz::WriteInput("links/config/links.json", data, size);
    carsmash::PrivacyPolicyAddress(file.parent_path().parent_path());
    return 0;
}
