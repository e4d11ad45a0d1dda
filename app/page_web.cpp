#include "app/page.h"

#include <emscripten.h>

#include "platform/core/profile_store.h"

namespace carsmash {
namespace {

// On the store's writer thread: the page saves on its own thread, when it next gets a turn (a
// save already under way is followed by one more, so the last commit always reaches storage).
void AskPageToSaveProfile() {
    MAIN_THREAD_ASYNC_EM_ASM(if (typeof carsmashPage !== "undefined") carsmashPage.profileCommitted(););
}

}  // namespace

void ConnectToPage() { engine::ProfileStore::SetCommitListener(&AskPageToSaveProfile); }

}  // namespace carsmash
