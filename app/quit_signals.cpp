#include "app/quit_signals.h"

#include <SDL.h>

#include <csignal>

namespace carsmash {

namespace {

volatile std::sig_atomic_t g_quit = 0;

extern "C" void OnQuitSignal(int) { g_quit = 1; }

}  // namespace

void InstallQuitSignals() {
    // Otherwise the first window or audio device would take them over and turn them into events
    // that only a windowed run reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool QuitSignalled() { return g_quit != 0; }

}  // namespace carsmash
