#include "app/app.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace carsmash {

int RunApp(int argc, char** argv) {
    CLI::App cli{"carsmash: smash through the obstacles, reach the finish"};
    bool headless = false;
    cli.add_flag("--headless", headless, "no window, no audio device, virtual clock");
    CLI11_PARSE(cli, argc, argv);
    std::puts("carsmash");
    return 0;
}

}  // namespace carsmash
