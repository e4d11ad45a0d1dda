#include "app/app.h"

#include <cstdio>

#include "app/options.h"
#include "app/runtime.h"
#include "platform/core/log.h"

namespace carsmash {

namespace {

int CheckContent(Runtime& rt) {
    auto& e = rt.engine();
    engine::log::SetQuiet(true);
    const auto errors = e.content().CheckAll(e.options().buildList);
    engine::log::SetQuiet(false);
    for (const auto& err : errors) std::printf("%s\n", err.ToString().c_str());
    std::printf("content: %zu scenes, %zu templates, %zu problems\n", e.options().buildList.size(),
                e.content().TemplateNames().size(), errors.size());
    return errors.empty() ? 0 : 1;
}

int RunHeadless(Runtime& rt) {
    const AppOptions& o = rt.options();
    rt.Start();
    auto& e = rt.engine();
    while (!e.QuitRequested()) {
        rt.StepFrame();
        if (o.seconds > 0.0 && e.time().realtimeSinceStartup >= o.seconds) break;
    }
    return 0;
}

}  // namespace

int RunApp(int argc, char** argv) {
    AppOptions options;
    if (auto code = ParseOptions(argc, argv, options)) return *code;
    Runtime runtime(options);
    if (options.checkContent) return CheckContent(runtime);
    if (!options.headless) {
        std::printf("carsmash: no window support in this build yet; running headless\n");
    }
    return RunHeadless(runtime);
}

}  // namespace carsmash
