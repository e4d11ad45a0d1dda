/*
 * Hands out scaled Bullet shapes that share one tree per distinct set of triangles. MakeShape asks
 * Find for the tree, stamps it with the clock and wraps it in a shape that holds a reference. The
 * reference count therefore tells which trees are in use, and Find has DropUnused trim the idle
 * ones before it builds another.
 */
#include "platform/physics/triangle_mesh_store.h"

#include <algorithm>
#include <cstring>

namespace engine {

struct TriangleMeshStore::Tree {
    // The triangles as given: what a later mesh is compared with.
    std::vector<glm::vec3> points;
    // Kept raw, so a lookup compares what the caller passed and not the clamped copy below.
    std::vector<std::uint32_t> given_indices;
    // Bullet's copy, which the tree reads.
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    // Points into vertices and indices, so neither vector may change once this is made. Members
    // are destroyed in reverse order: shape, arrays, then the data.
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::uint64_t used = 0;
};

namespace {

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Bitwise, so a NaN matches itself while 0.0 and -0.0 differ. The empty test keeps memcmp away
    // from null data pointers.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A collider's own view of a shared tree: its scale, and a hold on the tree while it exists.
class SharedTreeShape final : public btScaledBvhTriangleMeshShape {
public:
    SharedTreeShape(std::shared_ptr<const void> tree, btBvhTriangleMeshShape* shape, const btVector3& scale)
        : btScaledBvhTriangleMeshShape(shape, scale), tree_(std::move(tree)) {}

private:
    std::shared_ptr<const void> tree_;
};

}  // namespace

std::shared_ptr<TriangleMeshStore::Tree> TriangleMeshStore::Find(const std::vector<glm::vec3>& vertices,
                                                                 const std::vector<std::uint32_t>& indices) {
    for (const auto& t : trees_)
        if (SameBits(t->points, vertices) && SameBits(t->given_indices, indices)) return t;

    DropUnused();
    auto t = std::make_shared<Tree>();
    t->points = vertices;
    t->given_indices = indices;
    const std::size_t triangles = indices.size() / 3;
    t->vertices.reserve(vertices.size() * 3);
    for (const glm::vec3& p : vertices) {
        t->vertices.push_back(p.x);
        t->vertices.push_back(p.y);
        t->vertices.push_back(p.z);
    }
    t->indices.reserve(triangles * 3);
    // Leftover indices that make no whole triangle are dropped: 7 indices give 2 triangles, 6
    // copied.
    for (std::size_t i = 0; i < triangles * 3; ++i)
        t->indices.push_back(indices[i] < vertices.size() ? static_cast<int>(indices[i]) : 0);
    t->arrays = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(triangles), t->indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices.size()), t->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    t->shape = std::make_unique<btBvhTriangleMeshShape>(t->arrays.get(), true);
    trees_.push_back(t);
    return t;
}

// Trees no shape holds, beyond the few kept, go: the longest unused first.
void TriangleMeshStore::DropUnused() {
    std::vector<std::shared_ptr<Tree>*> unused;
    for (auto& t : trees_)
        if (t.use_count() == 1) unused.push_back(&t);
    if (unused.size() <= kKeptUnused) return;
    std::sort(unused.begin(), unused.end(), [](auto* a, auto* b) { return (*a)->used < (*b)->used; });
    // With 6 unused and 4 kept, i runs over 0 and 1. Entries are only emptied here, because
    // erasing would move the ones these pointers name.
    for (std::size_t i = 0; i + kKeptUnused < unused.size(); ++i) unused[i]->reset();
    std::erase_if(trees_, [](const auto& t) { return !t; });
}

std::unique_ptr<btCollisionShape> TriangleMeshStore::MakeShape(const std::vector<glm::vec3>& vertices,
                                                               const std::vector<std::uint32_t>& indices,
                                                               const glm::vec3& scale) {
    std::shared_ptr<Tree> tree = Find(vertices, indices);
    tree->used = ++clock_;
    // Read before the move below, which leaves tree null.
    btBvhTriangleMeshShape* shape = tree->shape.get();
    return std::make_unique<SharedTreeShape>(std::move(tree), shape, btVector3(scale.x, scale.y, scale.z));
}

}  // namespace engine
