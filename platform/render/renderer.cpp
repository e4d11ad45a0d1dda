/*
 * Saves the last rendered frame as a PNG, treating a back end with no pixels to read as an error.
 */
#include "platform/render/renderer.h"

#include "platform/render/png.h"

namespace engine::render {

bool Renderer::Screenshot(const std::string& png_path, std::string* error) {
    Image image;
    if (!ReadPixels(image)) {
        if (error) *error = std::string("the ") + name() + " renderer has no pixels to save";
        return false;
    }
    return WritePng(png_path, image, error);
}

}  // namespace engine::render
