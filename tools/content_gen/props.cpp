#include "tools/content_gen/props.h"

#include "tools/content_gen/builders.h"

namespace carsmash::content {

namespace {

struct Part {
    const char* name;
    const char* mesh;
    glm::vec3 pos, scale;
    glm::vec4 tint;
};

struct PropDef {
    const char* name;
    std::vector<Part> parts;
};

const glm::vec4 kTrunk{0.42f, 0.3f, 0.2f, 1};

const std::vector<PropDef>& Defs() {
    static const std::vector<PropDef> defs = {
        {"SnowPine",
         {{"Trunk", "cylinder", {0, 0.6f, 0}, {0.35f, 1.2f, 0.35f}, kTrunk},
          {"Crown", "cone", {0, 2.6f, 0}, {2.4f, 3.6f, 2.4f}, {0.16f, 0.36f, 0.26f, 1}},
          {"Snowcap", "cone", {0, 3.9f, 0}, {1.3f, 1.4f, 1.3f}, {0.96f, 0.97f, 1.0f, 1}}}},
        {"SnowMound", {{"Mound", "sphere", {0, 0.2f, 0}, {3.0f, 1.2f, 2.6f}, {0.95f, 0.96f, 1.0f, 1}}}},
        {"GrassTree",
         {{"Trunk", "cylinder", {0, 1.0f, 0}, {0.45f, 2.0f, 0.45f}, kTrunk},
          {"Crown", "sphere", {0, 3.0f, 0}, {3.2f, 3.0f, 3.2f}, {0.22f, 0.52f, 0.2f, 1}}}},
        {"GrassBush", {{"Bush", "sphere", {0, 0.5f, 0}, {2.0f, 1.3f, 2.0f}, {0.28f, 0.58f, 0.22f, 1}}}},
        {"BeachPalm",
         {{"Trunk", "cylinder", {0, 2.2f, 0}, {0.35f, 4.4f, 0.35f}, {0.58f, 0.45f, 0.3f, 1}},
          {"Leaves", "cone", {0, 4.6f, 0}, {3.6f, 0.9f, 3.6f}, {0.2f, 0.55f, 0.25f, 1}}}},
        {"BeachUmbrella",
         {{"Pole", "cylinder", {0, 1.1f, 0}, {0.1f, 2.2f, 0.1f}, {0.9f, 0.9f, 0.9f, 1}},
          {"Shade", "cone", {0, 2.3f, 0}, {2.6f, 0.6f, 2.6f}, {0.92f, 0.3f, 0.25f, 1}}}},
        {"SandCactus",
         {{"Stem", "cylinder", {0, 1.2f, 0}, {0.5f, 2.4f, 0.5f}, {0.3f, 0.55f, 0.3f, 1}},
          {"ArmL", "cylinder", {-0.6f, 1.5f, 0}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.55f, 0.3f, 1}},
          {"ArmR", "cylinder", {0.6f, 1.9f, 0}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.55f, 0.3f, 1}}}},
        {"SandRock", {{"Rock", "sphere", {0, 0.4f, 0}, {2.6f, 1.6f, 2.0f}, {0.66f, 0.5f, 0.36f, 1}}}},
        {"CityBlock", {{"Block", "box", {0, 5.0f, 0}, {7.0f, 10.0f, 7.0f}, {0.55f, 0.56f, 0.6f, 1}}}},
        {"CityLamp",
         {{"Post", "cylinder", {0, 2.5f, 0}, {0.15f, 5.0f, 0.15f}, {0.3f, 0.3f, 0.32f, 1}},
          {"Lamp", "sphere", {0, 5.1f, 0}, {0.5f, 0.5f, 0.5f}, {1.0f, 0.95f, 0.7f, 1}}}},
    };
    return defs;
}

}  // namespace

std::string PropTemplate(Env env, int kind) {
    static const char* kNames[5][2] = {{"SnowPine", "SnowMound"},   {"GrassTree", "GrassBush"},
                                       {"BeachPalm", "BeachUmbrella"}, {"SandCactus", "SandRock"},
                                       {"CityBlock", "CityLamp"}};
    return kNames[static_cast<int>(env)][kind ? 1 : 0];
}

std::vector<std::pair<std::string, Json>> BuildProps() {
    std::vector<std::pair<std::string, Json>> out;
    for (const PropDef& d : Defs()) {
        Obj o(d.name);
        for (const Part& p : d.parts)
            o.Child(Obj(p.name).Pos(p.pos).Scale(p.scale).Add(MeshRenderer(p.mesh, "prop", p.tint)));
        out.emplace_back(d.name, o);
    }
    return out;
}

}  // namespace carsmash::content
