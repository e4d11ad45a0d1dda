#include "tools/content_gen/obstacles.h"

#include "tools/content_gen/builders.h"

namespace carsmash::content {

namespace {

struct Kind {
    const char* tag;
    glm::vec3 size;   // of the body and its trigger
    glm::vec4 colour;
    const char* mesh;
};

const Kind kKinds[] = {
    {"Wall", {2.4f, 2.0f, 0.4f}, {0.75f, 0.75f, 0.78f, 1}, "box"},
    {"Ice", {2.4f, 2.0f, 0.6f}, {0.7f, 0.88f, 1.0f, 1}, "box"},
    {"BrickWall", {3.0f, 1.6f, 0.5f}, {0.7f, 0.32f, 0.24f, 1}, "box"},
    {"Hammar", {1.2f, 3.0f, 1.2f}, {0.5f, 0.5f, 0.55f, 1}, "box"},
    {"PinBall", {0.8f, 1.4f, 0.8f}, {0.95f, 0.95f, 0.95f, 1}, "cylinder"},
    {"PinBall1", {0.8f, 1.4f, 0.8f}, {0.95f, 0.8f, 0.3f, 1}, "cylinder"},
    {"Wood", {2.4f, 1.2f, 1.0f}, {0.62f, 0.44f, 0.26f, 1}, "box"},
    {"Wood1", {2.4f, 1.6f, 1.0f}, {0.6f, 0.42f, 0.25f, 1}, "box"},
    {"Wood2", {2.8f, 1.0f, 0.4f}, {0.66f, 0.48f, 0.3f, 1}, "box"},
    {"Wood3", {2.0f, 2.0f, 1.2f}, {0.58f, 0.4f, 0.22f, 1}, "box"},
    {"Wood4", {2.4f, 2.4f, 1.2f}, {0.55f, 0.37f, 0.2f, 1}, "box"},
    {"Wood5", {2.4f, 1.4f, 1.0f}, {0.64f, 0.45f, 0.27f, 1}, "box"},
    {"Wood6", {3.2f, 2.2f, 0.3f}, {0.6f, 0.44f, 0.28f, 1}, "box"},
    {"Bottles", {1.6f, 1.0f, 1.0f}, {0.35f, 0.7f, 0.4f, 1}, "box"},
    {"Cannon", {1.2f, 1.2f, 2.0f}, {0.25f, 0.25f, 0.28f, 1}, "cylinder"},
    {"Ragdoll", {0.6f, 1.8f, 0.4f}, {0.9f, 0.6f, 0.4f, 1}, "box"},
    {"Barrier", {2.6f, 1.0f, 0.6f}, {0.95f, 0.55f, 0.15f, 1}, "box"},
    {"Stop", {6.0f, 0.1f, 1.0f}, {0.95f, 0.9f, 0.2f, 1}, "box"},
    {"Roller", {1.0f, 1.0f, 3.0f}, {0.45f, 0.45f, 0.5f, 1}, "cylinder"},
    {"Plate", {2.0f, 0.2f, 2.0f}, {0.7f, 0.7f, 0.72f, 1}, "box"},
    {"Car", {1.8f, 1.4f, 4.0f}, {0.3f, 0.4f, 0.8f, 1}, "box"},
    {"Gate", {3.0f, 2.0f, 0.3f}, {0.6f, 0.6f, 0.65f, 1}, "box"},
    {"Vlc", {1.0f, 1.0f, 1.0f}, {0.9f, 0.4f, 0.1f, 1}, "cone"},
    {"RailBarrier", {3.0f, 1.2f, 0.3f}, {0.9f, 0.9f, 0.9f, 1}, "box"},
    {"Train", {3.0f, 3.0f, 12.0f}, {0.7f, 0.2f, 0.2f, 1}, "box"},
};

const Kind& KindOf(const std::string& tag) {
    for (const auto& k : kKinds)
        if (tag == k.tag) return k;
    return kKinds[0];
}

Obj Body(const Kind& k) {
    return Obj("Body").Pos({0, k.size.y * 0.5f, 0}).Scale(k.size).Add(MeshRenderer(k.mesh, "prop", k.colour));
}

}  // namespace

Json Obstacle(const std::string& tag, int index, const glm::vec3& pos, float yaw, float roadWidth) {
    const std::string name = tag + "_" + std::to_string(index + 1);
    if (tag == "RoadC") {
        // A road barrier: the struck part is told by the trigger under the barrier object.
        const float third = roadWidth / 3.0f;
        Obj barrier(name);
        barrier.Pos(pos).Rot({0, yaw, 0});
        const char* parts[] = {"RoadL", "RoadC", "RoadR"};
        for (int i = 0; i < 3; ++i) {
            const float x = (i - 1) * third;
            barrier.Child(Obj(parts[i])
                              .Tag(parts[i])
                              .Layer(kObstacleLayer)
                              .Pos({x, 0, 0})
                              .Add(BoxCollider({third, 1.2f, 0.6f}, {0, 0.6f, 0}, true))
                              .Child(Obj("Body").Pos({0, 0.6f, 0}).Scale({third - 0.2f, 1.2f, 0.3f})
                                         .Add(MeshRenderer("box", "prop", i == 1 ? glm::vec4(0.95f, 0.2f, 0.2f, 1) : glm::vec4(0.95f, 0.95f, 0.95f, 1)))));
        }
        return barrier;
    }
    const Kind& k = KindOf(tag);
    // A train crosses the whole road.
    const glm::vec3 size = tag == "Train" ? glm::vec3(roadWidth + 4.0f, k.size.y, 3.0f) : k.size;
    Kind sized = k;
    sized.size = size;
    return Obj(name)
        .Tag(tag)
        .Layer(kObstacleLayer)
        .Pos(pos)
        .Rot({0, yaw, 0})
        .Add(BoxCollider(size, {0, size.y * 0.5f, 0}, true))
        .Child(Body(sized));
}

}  // namespace carsmash::content
