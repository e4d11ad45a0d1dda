#pragma once
// The game's side of the page around it in the browser (web/page.js): the page copies the
// profile to the browser's storage after every commit of the profile store, never during a
// transaction. The desktop has no page, and there this does nothing.

namespace carsmash {

// Once at start, before the first engine opens its profile store.
void ConnectToPage();

}  // namespace carsmash
