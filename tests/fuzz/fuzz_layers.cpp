// config/layers.json: layer names and the collision matrix, then the questions the physics asks.
#include "platform/physics/physics_components.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (engine::LayerMask::Load(fuzz::WriteInput("layers.json", data, size))) {
        for (int a = -1; a <= 32; ++a) {
            engine::LayerMask::LayerToName(a);
            for (int b = -1; b <= 32; ++b) engine::LayerMask::Collide(a, b);
        }
        engine::LayerMask::GetMask({"Default", "Debris", "TrackTrigger", ""});
    }
    engine::LayerMask::Reset();
    return 0;
}
