#pragma once
// The OpenGL the renderer draws with: desktop GL 3.3 core through libepoxy, or OpenGL ES 3.0 in
// the browser (WebGL2). The renderer keeps to what both offer, so one set of calls and one set
// of shaders serves both.

#include <string>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::render::gl {

// The line every shader starts with: the GLSL version and, for GLSL ES, default precisions.
const char* ShaderPreamble();

// True when the current context can run the renderer; else why not.
bool ContextUsable(std::string& why);

// Whether the current context offers an extension ("GL_EXT_texture_filter_anisotropic").
bool HasExtension(const char* name);

}  // namespace engine::render::gl
