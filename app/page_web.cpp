#include "app/page.h"

#include <emscripten.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/profile_store.h"

namespace carsmash {
namespace {

// Who has the profile's file: nobody, the store's writer (a transaction) or the page (copying it
// to IndexedDB). A copy taken in the middle of a transaction would keep a half-written file with
// no journal to mend it, so each waits for the other.
enum FileHolder : int { kFree = 0, kWriter = 1, kPage = 2 };
std::atomic<int> g_holder{kFree};

// On the writer thread, which may wait: the page finishes its copy on its own thread.
void WriterTakesFile() {
    for (;;) {
        int expected = kFree;
        if (g_holder.compare_exchange_weak(expected, kWriter)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WriterGivesFileBack(bool committed) {
    g_holder.store(kFree);
    // The page copies after a commit, and takes up a copy it had to put off.
    MAIN_THREAD_ASYNC_EM_ASM(if (typeof carsmashPage !== "undefined") carsmashPage.profileWritten($0 !== 0);,
                             committed ? 1 : 0);
}

}  // namespace

void ConnectToPage() { engine::ProfileStore::SetTransactionHooks({&WriterTakesFile, &WriterGivesFileBack}); }

}  // namespace carsmash

// Called by the page around its copy of the profile (web/page.js); false: the writer has the
// file, try again when it gives it back.
extern "C" EMSCRIPTEN_KEEPALIVE int carsmash_take_profile_for_copy() {
    int expected = carsmash::kFree;
    return carsmash::g_holder.compare_exchange_strong(expected, carsmash::kPage) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void carsmash_give_profile_back() { carsmash::g_holder.store(carsmash::kFree); }
