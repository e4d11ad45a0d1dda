#pragma once
// Pictures of a model drawn without a GPU: a small z-buffered rasteriser that the content
// generator uses to draw each car from its own meshes for the store, the gift bar and the claim
// screen. The same input gives the same pixels on every machine.

#include <vector>

#include <glm/glm.hpp>

#include "platform/render/image.h"
#include "platform/render/mesh_builder.h"

namespace engine::render {

struct ThumbnailPart {
    const MeshData* mesh = nullptr;
    glm::mat4 transform{1.0f};  // mesh -> model space
    glm::vec4 color{1.0f};      // multiplies the vertex colours
};

struct ThumbnailView {
    int width = 256;
    int height = 128;
    float yaw = 35.0f;      // degrees about y, from looking straight at the nose
    float pitch = 16.0f;    // degrees down onto the model
    float margin = 0.06f;   // of the picture, left empty around the model
    int supersample = 3;    // samples per pixel along each axis
    glm::vec3 light{-0.45f, 0.8f, 0.55f};  // toward the light, model space
};

// An orthographic view of the parts fitted into the picture, background transparent.
Image RenderThumbnail(const std::vector<ThumbnailPart>& parts, const ThumbnailView& view = {});

}  // namespace engine::render
