/*
 * Checks ChooseLevelEntries, which turns a level index and five environment order values into the
 * level entries to spawn. The first thirty levels form five blocks of six, and an environment's
 * value names the block it fills. One test fixes single results, including odd values, and the
 * other proves that regular orders lose or repeat no level.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/flow/game_manager.h"

namespace {

using carsmash::ChooseLevelEntries;

// Only the first count elements of the result are meaningful, so just those are copied; a count of
// 0 gives an empty vector.
std::vector<int> Entries(int level, const double (&order)[5]) {
    const auto c = ChooseLevelEntries(level, order);
    return std::vector<int>(c.entries, c.entries + c.count);
}

struct OrderCase {
    const char* what;
    double order[5];  // snow, grass, beach, sand, city
    int level;
    std::vector<int> entries;  // spawned, in order; the last one is the active level
};

TEST(EnvironmentOrder, ChoosesTheEntriesOfTheBlockEachEnvironmentFills) {
    // For order 4, 0, 1, 2, 3 and level 11, the block is 11 / 6 = 1 and the position 5. Beach has
    // value 1 and its entries start at 12, so the answer is 17.
    const OrderCase cases[] = {
        {"initial order, index 7", {0, 1, 2, 3, 4}, 7, {7}},
        {"initial order, index 45", {0, 1, 2, 3, 4}, 45, {45}},
        {"snow last: index 0 is grass", {4, 0, 1, 2, 3}, 0, {6}},
        {"snow last: index 11 is beach", {4, 0, 1, 2, 3}, 11, {17}},
        {"snow last: index 23 is city", {4, 0, 1, 2, 3}, 23, {29}},
        {"snow last: index 24 is snow", {4, 0, 1, 2, 3}, 24, {0}},
        {"snow last: index 29 is snow's last", {4, 0, 1, 2, 3}, 29, {5}},
        {"snow last: index 30 ignores the order", {4, 0, 1, 2, 3}, 30, {30}},
        {"snow and grass swapped: index 23 once", {1, 0, 2, 3, 4}, 23, {23}},
        {"snow and grass swapped: index 24", {1, 0, 2, 3, 4}, 24, {24}},
        {"snow and grass swapped: index 6 is snow", {1, 0, 2, 3, 4}, 6, {0}},
        {"grass and beach repeat a value: both spawn", {0, 1, 1, 3, 4}, 6, {6, 12}},
        {"a value equal to snow's loses its block", {0, 0, 2, 3, 4}, 0, {0}},
        {"snow outside the blocks: nothing", {7, 1, 2, 3, 4}, 3, {}},
        {"snow outside the blocks: nothing at 40 either", {7, 1, 2, 3, 4}, 40, {}},
        {"negative snow: nothing", {-1, 0, 1, 2, 3}, 0, {}},
        {"a fractional value fills no block", {0, 1.5, 2, 3, 4}, 6, {}},
        {"a city value outside the blocks leaves its block empty", {0, 1, 2, 3, 9}, 25, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Entries(c.level, c.order), c.entries) << c.what;
}

TEST(EnvironmentOrder, EveryPermutationMapsTheFirstThirtyLevelsOntoTheFirstThirtyEntriesOnce) {
    double order[5] = {0, 1, 2, 3, 4};
    // Has to start sorted: next_permutation returns false on wrapping to the sorted order, so a
    // later start would skip permutations.
    std::vector<int> p = {0, 1, 2, 3, 4};
    do {
        for (int i = 0; i < 5; ++i) order[i] = p[static_cast<std::size_t>(i)];
        std::vector<int> hits(30, 0);
        for (int level = 0; level < 30; ++level) {
            const auto e = Entries(level, order);
            // Stops the test before e[0] is read from an empty result.
            ASSERT_EQ(e.size(), 1u);
            ++hits[static_cast<std::size_t>(e[0])];
            EXPECT_EQ(e[0] % 6, level % 6) << "position inside a block is kept";
        }
        for (int h : hits) EXPECT_EQ(h, 1);
    } while (std::next_permutation(p.begin(), p.end()));
}

}  // namespace
