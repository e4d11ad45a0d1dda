#include "game/flow/game_manager.h"

namespace carsmash {

namespace {
bool IsBlock(double v) { return v == 0.0 || v == 1.0 || v == 2.0 || v == 3.0 || v == 4.0; }
}  // namespace

LevelChoice ChooseLevelEntries(int L, const double (&order)[5]) {
    LevelChoice choice;
    const bool initial = order[0] == 0.0 && order[1] == 1.0 && order[2] == 2.0 && order[3] == 3.0 && order[4] == 4.0;
    if (initial) {
        choice.Add(L);
        return choice;
    }
    const double s = order[0];
    if (!IsBlock(s)) return choice;  // a snow position outside the blocks spawns nothing
    const int k = GameManager::kBlockSize;
    auto inBlock = [&](int block) { return L >= k * block && L < k * block + k; };
    // Grass, beach, sand, city: each fills the block its value names, unless snow holds it.
    for (int e = 1; e < 5; ++e) {
        const double v = order[e];
        if (!IsBlock(v) || v == s) continue;
        const int block = static_cast<int>(v);
        if (inBlock(block)) choice.Add(k * e + L - k * block);
    }
    const int snowBlock = static_cast<int>(s);
    if (inBlock(snowBlock)) choice.Add(L - k * snowBlock);
    if (L >= 5 * k) choice.Add(L);
    return choice;
}

}  // namespace carsmash
