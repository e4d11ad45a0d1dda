#pragma once
// An offscreen OpenGL window and its renderer for the drawn benchmarks; the renderer is null (and
// `error` says why) on a machine without offscreen GL.

#include <memory>
#include <string>

#include "platform/render/gl_renderer.h"
#include "platform/render/window.h"

struct OffscreenGl {
    std::unique_ptr<engine::render::Window> window;
    std::unique_ptr<engine::render::Renderer> renderer;
    std::string error;

    explicit OffscreenGl(int width = 540, int height = 960) {
        engine::render::WindowDesc desc;
        desc.width = width;
        desc.height = height;
        desc.offscreen = true;
        desc.hidden = true;
        desc.vsync = false;
        desc.resizable = false;
        window = engine::render::Window::Create(desc, &error);
        if (!window) return;
        const auto px = window->drawable_size();
        engine::render::GlRendererOptions o;
        o.present = false;
        renderer = engine::render::GlRenderer::Create(px.x, px.y, &error, o);
    }
};
