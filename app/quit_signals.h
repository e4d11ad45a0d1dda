#pragma once
// SIGTERM and SIGINT ask the game to quit: the handler only raises a flag, and the runtime ends
// the frame loop at the next frame, so a stopped run still closes its profile and removes its
// temporary data directory. The display and audio libraries are told to leave the signals alone.

namespace carsmash {

void InstallQuitSignals();
bool QuitSignalled();

}  // namespace carsmash
