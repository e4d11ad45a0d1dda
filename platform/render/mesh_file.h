#pragma once
// Meshes as content files: the generator builds the car bodies and writes them as JSON
// ({"positions": [x, y, z, ...], "normals": [...], "uvs": [...], "colors": [...], "indices": [...]},
// flat arrays, rounded to 0.1 mm), and MeshLibrary reads them back by file name.

#include <string>

#include "platform/render/mesh_builder.h"

namespace engine::render {

std::string EncodeMeshJson(const MeshData& mesh);
// False (with a reason) for anything that is not a well-formed mesh: mismatched array lengths,
// indices past the vertices, non-numbers. `out` is left empty then.
bool DecodeMeshJson(const std::string& text, MeshData& out, std::string* error = nullptr);

}  // namespace engine::render
