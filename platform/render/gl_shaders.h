#pragma once
// The renderer's shaders, written once for GLSL 3.30 and GLSL ES 3.00: the sources leave out the
// version line, which LinkProgram puts in front (gl::ShaderPreamble).

#include <string>

#include "platform/render/gl_api.h"

namespace engine::render {

// Meshes: lit (ambient from sky and ground, up to four directional lights), textured, emissive, fogged.
extern const char* const kMeshVs;
extern const char* const kMeshFs;
// The sky gradient with a sun glow, one full-screen triangle.
extern const char* const kSkyVs;
extern const char* const kSkyFs;
// Billboards and blob shadows: world-space quads built on the CPU.
extern const char* const kFxVs;
extern const char* const kFxFs;
// The UI in pixel coordinates: sprites, fills, rounded corners, clipping, outlined text.
extern const char* const kUiVs;
extern const char* const kUiFs;

// Compiles and links a program from two sources; 0 with the compiler's message in `error`.
GLuint LinkProgram(const char* vs_source, const char* fs_source, std::string& error);

}  // namespace engine::render
