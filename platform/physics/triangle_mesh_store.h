#pragma once
// Collision trees of static triangle meshes, shared. Bullet builds a bounding-volume tree over
// every triangle mesh it is given; colliders with the same triangles (vertices and indices equal
// bit for bit) use one tree from here, each through a shape of its own that carries its scale.
// A tree lives while a shape uses it, and the store keeps the last few trees nobody uses, so a
// store that outlives its world (the physics system keeps one across scene loads) gives a
// reloaded level's road the tree it had.
//
// Main thread only, like the world that asks it.

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <glm/glm.hpp>

namespace engine {

class TriangleMeshStore {
public:
    static constexpr std::size_t kKeptUnused = 4;  // trees kept with no shape using them

    // A shape over the tree of these triangles at this scale, the tree made on first use.
    // Indices past the vertices read as vertex 0. Needs at least one triangle and one vertex.
    std::unique_ptr<btCollisionShape> MakeShape(const std::vector<glm::vec3>& vertices,
                                                const std::vector<std::uint32_t>& indices, const glm::vec3& scale);

    std::size_t treeCount() const { return trees_.size(); }

private:
    struct Tree;
    std::shared_ptr<Tree> Find(const std::vector<glm::vec3>& vertices, const std::vector<std::uint32_t>& indices);
    void DropUnused();

    std::vector<std::shared_ptr<Tree>> trees_;
    std::uint64_t clock_ = 0;
};

}  // namespace engine
