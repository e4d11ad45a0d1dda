// A remote-configuration document as a fetch reads it: fetched, activated, and every key the
// game uses read as a flag and as a number.
#include "platform/core/main_thread_queue.h"
#include "platform/sdk/remote_config_local.h"
#include "tests/fuzz/fuzz_support.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    engine::MainThreadQueue queue;
    engine::sdk::RemoteConfigSettings settings;
    settings.source = engine::sdk::RemoteConfigSource::FromFile(fuzz::WriteInput("remote.json", data, size).string());
    settings.work_inline = true;
    engine::sdk::LocalRemoteConfig remote(queue, settings);
    remote.SetDefaults({{"Appopen_Status", false}, {"InterAd_Time", std::int64_t{20}}, {"inter_FirstAd", 1.0}});
    remote.Fetch(std::chrono::milliseconds(0));
    queue.Drain();
    remote.Activate();
    queue.Drain();
    for (const char* key : {"Appopen_Status", "InterAd_Time", "inter_FirstAd", "Snow_Mode", "Grass_Mode",
                            "Beach_Mode", "Sand_Mode", "City_Mode", ""}) {
        const auto value = remote.GetValue(key);
        value.BooleanValue();
        value.DoubleValue();
    }
    return 0;
}
