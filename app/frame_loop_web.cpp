#include "app/frame_loop.h"

#include <emscripten.h>

#include <memory>

namespace carsmash {

namespace {

struct Frames {
    std::function<FrameResult()> step;
    bool played = false;
};

void OneFrame(void* arg) {
    auto* frames = static_cast<Frames*>(arg);
    const FrameResult r = frames->step();
    if (r == FrameResult::Played && !frames->played) {
        frames->played = true;
        EM_ASM(if (typeof carsmashPage !== "undefined") carsmashPage.firstFrame(););
    }
    if (r == FrameResult::Quit) {
        emscripten_cancel_main_loop();
        EM_ASM(if (typeof carsmashPage !== "undefined") carsmashPage.gameOver(););
    }
}

}  // namespace

int RunFrames(std::function<FrameResult()> step, std::function<double()>) {
    // The browser paces the frames with its animation frames; this returns to the page at once
    // (the game lives on in `frames`, which the page's frames keep using).
    auto* frames = new Frames{std::move(step)};
    emscripten_set_main_loop_arg(OneFrame, frames, 0, 0);
    return 0;
}

}  // namespace carsmash
