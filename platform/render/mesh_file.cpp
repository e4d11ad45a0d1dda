/*
 * Turns a MeshData into flat JSON text and back. Encoding sends each vector list through
 * PutVectors and PutNumber, so floats come out as short decimals of at most four places. Decoding
 * fills a local mesh through ReadVectors, checks the list lengths and the indices against the
 * number of positions, derives missing normals and uvs, and moves the result into the caller's
 * mesh only once all of that has passed.
 */
#include "platform/render/mesh_file.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace engine::render {
namespace {

// Shortest text of v at four decimals ("0.25", "-1", "0").
void PutNumber(std::string& out, float v) {
    // Works in whole ten-thousandths, so rounding happens once: 0.25 becomes 2500, which splits
    // into 0 and 2500, and dropping two zeros leaves ".25".
    long q = std::lround(static_cast<double>(v) * 10000.0);
    // Tested after rounding, so a tiny negative such as -0.00001 prints "0" and not "-0".
    if (q == 0) {
        out += '0';
        return;
    }
    if (q < 0) {
        out += '-';
        q = -q;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", q / 10000);
    out += buf;
    long frac = q % 10000;
    if (frac == 0) return;
    int digits = 4;
    while (frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    // The padding keeps zeros after the point: 1.05 gives frac 500, stripped to 5 with digits 2,
    // hence ".05".
    std::snprintf(buf, sizeof buf, ".%0*ld", digits, frac);
    out += buf;
}

template <typename V>
void PutVectors(std::string& out, const char* key, const std::vector<V>& list, int n) {
    out += "\"";
    out += key;
    out += "\": [";
    for (std::size_t i = 0; i < list.size(); ++i)
        for (int k = 0; k < n; ++k) {
            if (i + k > 0) out += ',';
            PutNumber(out, list[i][k]);
        }
    out += "]";
}

template <typename V>
bool ReadVectors(const nlohmann::json& doc, const char* key, int n, std::vector<V>& list, std::string& why) {
    // An absent key is no error: the list stays empty, and DecodeMeshJson decides what that means.
    if (!doc.contains(key)) return true;
    const auto& a = doc[key];
    if (!a.is_array() || a.size() % static_cast<std::size_t>(n) != 0) {
        why = std::string(key) + " is not a list of " + std::to_string(n) + "-component vectors";
        return false;
    }
    list.resize(a.size() / static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_number()) {
            why = std::string(key) + " holds a non-number";
            return false;
        }
        list[i / static_cast<std::size_t>(n)][static_cast<int>(i % static_cast<std::size_t>(n))] = a[i].get<float>();
    }
    return true;
}

}  // namespace

std::string EncodeMeshJson(const MeshData& m) {
    std::string out = "{";
    PutVectors(out, "positions", m.positions, 3);
    out += ",\n";
    PutVectors(out, "normals", m.normals, 3);
    out += ",\n";
    PutVectors(out, "uvs", m.uvs, 2);
    out += ",\n";
    PutVectors(out, "colors", m.colors, 4);
    out += ",\n\"indices\": [";
    for (std::size_t i = 0; i < m.indices.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(m.indices[i]);
    }
    out += "]}\n";
    return out;
}

bool DecodeMeshJson(const std::string& text, MeshData& out, std::string* error) {
    // Cleared before parsing, so a caller's old mesh does not survive a failed decode.
    out = MeshData{};
    std::string why;
    // With exceptions off, broken text yields a discarded value, which fails the is_object test
    // below.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    MeshData m;
    bool ok = doc.is_object();
    if (!ok) why = "not a JSON object";
    ok = ok && ReadVectors(doc, "positions", 3, m.positions, why) && ReadVectors(doc, "normals", 3, m.normals, why) &&
         ReadVectors(doc, "uvs", 2, m.uvs, why) && ReadVectors(doc, "colors", 4, m.colors, why);
    const std::size_t n = m.positions.size();
    if (ok && ((!m.normals.empty() && m.normals.size() != n) || (!m.uvs.empty() && m.uvs.size() != n) ||
               (!m.colors.empty() && m.colors.size() != n))) {
        ok = false;
        why = "normals, uvs or colors do not match the positions";
    }
    if (ok) {
        const auto& idx = doc.contains("indices") ? doc["indices"] : nlohmann::json::array();
        if (!idx.is_array() || idx.size() % 3 != 0) {
            ok = false;
            why = "indices are not a triangle list";
        }
        for (std::size_t i = 0; ok && i < idx.size(); ++i) {
            // The unsigned test turns away negative and fractional numbers, and the range is
            // compared in 64 bits before narrowing, so a huge index cannot wrap into range.
            if (!idx[i].is_number_unsigned() || idx[i].get<std::uint64_t>() >= n) {
                ok = false;
                why = "an index points past the vertices";
                break;
            }
            m.indices.push_back(static_cast<std::uint32_t>(idx[i].get<std::uint64_t>()));
        }
    }
    if (!ok) {
        if (error) *error = why;
        return false;
    }
    // Zeroed first so the list has one normal per vertex when RecalculateNormals runs.
    if (m.normals.empty()) {
        m.normals.assign(n, glm::vec3(0.0f));
        m.RecalculateNormals();
    }
    if (m.uvs.empty()) m.uvs.assign(n, glm::vec2(0.0f));
    out = std::move(m);
    return true;
}

}  // namespace engine::render
