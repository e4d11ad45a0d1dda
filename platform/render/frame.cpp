/*
 * Turns a camera into view and projection matrices, maps world points to pixels, and fills and
 * empties a frame's draw lists. Each UI item is a kind and an index into its own list, so rects
 * and texts keep one common drawing order.
 */
#include "platform/render/frame.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

void Camera::LookAt(const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 d = target - position;
    // A target at the camera's own position gives no direction, so the rotation stays.
    if (glm::length(d) < 1e-6f) return;
    rotation = glm::quatLookAtLH(glm::normalize(d), up);
}

glm::mat4 Camera::View() const {
    // The game's frame is left-handed (z forward); GL's eye space looks down -z. Mirroring z
    // after the inverse camera pose maps one onto the other.
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(glm::normalize(rotation));
    // With the default pose, a point at z = 5 lands at eye z = -5.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

glm::mat4 Camera::Projection(float aspect) const {
    return glm::perspective(glm::radians(fov_y), aspect, near_clip, far_clip);
}

glm::vec3 WorldToScreen(const Camera& camera, const glm::vec2& viewport, const glm::vec3& world) {
    const glm::vec4 eye = camera.View() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = camera.Projection(viewport.x / viewport.y) * eye;
    // Only a w near zero is replaced; a negative one, behind the camera, keeps its sign.
    const glm::vec2 ndc = glm::vec2(clip) / (std::abs(clip.w) > 1e-9f ? clip.w : 1e-9f);
    // In an 800x600 viewport, ndc (0, 0) gives pixel (400, 300) and ndc y = 1 gives row 0.
    return {(ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y, -eye.z};
}

void UiDrawList::Clear() {
    items_.clear();
    rects_.clear();
    texts_.clear();
    buffer_.clear();
}

void UiDrawList::Reserve(std::size_t rects, std::size_t texts, std::size_t textBytes) {
    items_.reserve(items_.size() + rects + texts);
    rects_.reserve(rects_.size() + rects);
    texts_.reserve(texts_.size() + texts);
    buffer_.reserve(buffer_.size() + textBytes);
}

void UiDrawList::AddRect(const UiRect& rect) {
    items_.push_back({Kind::Rect, static_cast<std::uint32_t>(rects_.size())});
    rects_.push_back(rect);
}

void UiDrawList::AddText(const UiText& text, std::string_view utf8) {
    items_.push_back({Kind::Text, static_cast<std::uint32_t>(texts_.size())});
    // The offset is taken before the append. Offsets stay right when the buffer reallocates, where
    // pointers would not.
    texts_.push_back({text, static_cast<std::uint32_t>(buffer_.size()), static_cast<std::uint32_t>(utf8.size())});
    buffer_.append(utf8);
}

void FrameDesc::Clear() {
    meshes.clear();
    billboards.clear();
    shadows.clear();
    ui.Clear();
}

}  // namespace engine::render
