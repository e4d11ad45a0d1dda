#pragma once
// The busiest level of the campaign, picked from the content: the level template whose obstacle
// field has the most pieces with a collider (level index i spawns the i-th entry of the game
// scene's `levels` list in the default environment order).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/flow/game_manager.h"

namespace bench {

namespace busiest_detail {
namespace fs = std::filesystem;
using nlohmann::json;

inline json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in, nullptr, false);
}

// Objects with a collider in a template document, counting nested children.
inline int CountPieces(const json& node) {
    if (!node.is_object()) return 0;
    int n = 0;
    if (auto c = node.find("components"); c != node.end() && c->is_array())
        for (const auto& comp : *c)
            if (comp.is_object() && comp.value("type", "").find("Collider") != std::string::npos) {
                ++n;
                break;
            }
    if (auto ch = node.find("children"); ch != node.end() && ch->is_array())
        for (const auto& child : *ch) n += CountPieces(child);
    return n;
}

// The game scene's `levels` list: the level template of each level index.
inline std::vector<std::string> LevelList(const json& node) {
    if (node.is_object()) {
        if (auto l = node.find("levels"); l != node.end() && l->is_array() && !l->empty() && (*l)[0].is_string())
            return l->get<std::vector<std::string>>();
        for (const auto& [key, value] : node.items())
            if (auto found = LevelList(value); !found.empty()) return found;
    } else if (node.is_array()) {
        for (const auto& value : node)
            if (auto found = LevelList(value); !found.empty()) return found;
    }
    return {};
}

}  // namespace busiest_detail

struct Busiest {
    int index = 0;         // level index ("LevelNo")
    std::string name;      // its template
    int obstacles = 0;     // obstacle objects placed
    int pieces = 0;        // pieces with a collider under them
};

namespace busiest_detail {

// The level index whose template has the most obstacle pieces (default environment order, where
// level index i spawns the i-th entry of the list).
inline Busiest FindBusiestLevel() {
    const fs::path content = CARSMASH_CONTENT_DIR;
    const std::vector<std::string> levels = LevelList(ReadJson(content / "scenes" / "Game.json"));
    std::map<std::string, int> piecesOf;  // obstacle template -> pieces
    Busiest best;
    const int last = std::min<int>(static_cast<int>(levels.size()) - 1, carsmash::GameManager::kLastLevelIndex);
    for (int i = 0; i <= last; ++i) {
        const json level = ReadJson(content / "templates" / "levels" / (levels[static_cast<std::size_t>(i)] + ".json"));
        if (!level.is_object()) continue;
        int obstacles = 0, pieces = 0;
        for (const auto& group : level.value("children", json::array()))
            if (group.value("name", "") == "Obstacles")
                for (const auto& o : group.value("children", json::array())) {
                    ++obstacles;
                    const std::string t = o.value("template", "");
                    if (t.empty()) {
                        pieces += CountPieces(o);
                        continue;
                    }
                    auto it = piecesOf.find(t);
                    if (it == piecesOf.end())
                        it = piecesOf.emplace(t, CountPieces(ReadJson(content / "templates" / "obstacles" / (t + ".json")))).first;
                    pieces += it->second;
                }
        if (pieces > best.pieces) best = {i, levels[static_cast<std::size_t>(i)], obstacles, pieces};
    }
    return best;
}

}  // namespace busiest_detail

inline const Busiest& BusiestLevel() {
    static const Busiest b = busiest_detail::FindBusiestLevel();
    return b;
}

}  // namespace bench
