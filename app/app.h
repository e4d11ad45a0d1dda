#pragma once
// The carsmash program: parses the command line and runs the game windowed or headless.

namespace carsmash {

int RunApp(int argc, char** argv);

}  // namespace carsmash
