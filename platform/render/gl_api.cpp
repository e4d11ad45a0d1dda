#include "platform/render/gl_api.h"

#include <cstring>

namespace engine::render::gl {

const char* ShaderPreamble() {
#ifdef __EMSCRIPTEN__
    return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
    return "#version 330 core\n";
#endif
}

bool ContextUsable(std::string& why) {
#ifdef __EMSCRIPTEN__
    // The browser hands out a WebGL2 context or none; WebGL2 is OpenGL ES 3.0.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::strstr(version, "OpenGL ES 3") == nullptr) {
        why = "WebGL2 is needed";
        return false;
    }
    return true;
#else
    if (epoxy_gl_version() < 33) {
        why = "OpenGL 3.3 is needed";
        return false;
    }
    return true;
#endif
}

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (!e) continue;
        // WebGL names its extensions without the "GL_" prefix.
        if (std::strcmp(e, name) == 0 || (std::strncmp(name, "GL_", 3) == 0 && std::strcmp(e, name + 3) == 0)) return true;
    }
    return false;
}

}  // namespace engine::render::gl
