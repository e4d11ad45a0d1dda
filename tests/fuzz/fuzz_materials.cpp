// config/materials.json: the named materials.
#include "platform/render/render_components.h"
#include "tests/fuzz/fuzz_support.h"

// Returns 0 whatever Load makes of the bytes; only a crash or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    engine::Materials::Load(fuzz::WriteInput("materials.json", data, size));
    return 0;
}
