#pragma once
// The level controller's calls into the analytics router, the ad manager and the remote
// configuration, gathered in one place.

namespace carsmash {

// The five environment positions in the order snow, grass, beach, sand, city, as the remote
// configuration holds them when the level starts.
void ReadEnvironmentOrder(double (&order)[5]);
// The level-start progression event for the shown level number.
void ReportLevelStart(int levelNumber);
// Asks the mediation ad manager for its banner.
void RequestBanner();
// Clears the shared "played once" switch at every level start (nothing reads it).
void ClearPlayOnceFlag();

}  // namespace carsmash
