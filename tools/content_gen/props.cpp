/*
 * Builds the scenery templates from simple tinted meshes and returns them as pairs of template
 * name and Json. BuildProps turns the flat part lists in Defs into objects, then adds the
 * windmill, the carousel and the pedestrians, which have functions of their own for nested
 * objects, moving components or a choice of look. PropTemplate and PedestrianTemplate give the
 * names these templates are referred to by, so their strings have to agree with what BuildProps
 * emits.
 */
#include "tools/content_gen/props.h"

#include <cmath>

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

Json Box(const char* name, const glm::vec3& pos, const glm::vec3& scale, const glm::vec4& tint,
         const char* mesh = "box") {
    return Obj(name).Pos(pos).Scale(scale).Add(MeshRenderer(mesh, "prop", tint));
}

// A windmill whose rotor turns its four sails about the rotor's own axis.
Json Windmill() {
    const glm::vec4 wall{0.86f, 0.82f, 0.74f, 1}, roof{0.55f, 0.25f, 0.2f, 1}, sail{0.95f, 0.93f, 0.88f, 1};
    Obj rotor("Rotor");
    // 1.3 m forward is half the tower's 2.6 m width, which puts the hub's centre level with the
    // tower's front.
    rotor.Pos({0, 8.2f, 1.3f});
    // 45 degrees per second about the local z axis makes one full turn in 8 seconds.
    rotor.Add({{"type", "AutoWork"},
               {"rotateDegreesPerSecond", {{"value", Vec(glm::vec3(0, 0, 45))}, {"space", "local"}}}});
    rotor.Child(Box("Hub", {0, 0, 0}, {0.6f, 0.6f, 0.6f}, roof, "sphere"));
    // Each arm is turned a further 90 degrees and carries its sail along its own y axis. A sail
    // 4.6 m long centred at 2.6 runs from 0.3 m, the hub's radius, to 4.9 m, so the lowest tip
    // passes 3.3 m above the prop's origin.
    for (int i = 0; i < 4; ++i)
        rotor.Child(Obj("Arm" + std::to_string(i + 1))
                        .Rot({0, 0, 90.0f * i})
                        .Child(Box("Sail", {0, 2.6f, 0}, {0.8f, 4.6f, 0.08f}, sail)));
    return Obj(kWindmillProp)
        .Note("its sails turn (AutoWork)")
        .Child(Box("Tower", {0, 3.8f, 0}, {2.6f, 7.6f, 2.6f}, wall, "cylinder"))
        .Child(Box("Cap", {0, 8.2f, 0}, {3.0f, 1.8f, 3.0f}, roof, "cone"))
        .Child(rotor);
}

// A carousel: the ride (roof, poles and seats) spins about the vertical axis.
Json Carousel() {
    const glm::vec4 base{0.9f, 0.9f, 0.86f, 1}, roof{0.92f, 0.3f, 0.25f, 1};
    const glm::vec4 seats[] = {{0.3f, 0.6f, 0.95f, 1}, {0.95f, 0.8f, 0.2f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.9f, 0.4f, 0.8f, 1}};
    Obj ride("Ride");
    // The component sits on the ride alone, so the base and the centre pole, added to the outer
    // object, stay still.
    ride.Add({{"type", "Rotate"}});
    ride.Child(Box("Roof", {0, 3.9f, 0}, {5.6f, 1.2f, 5.6f}, roof, "cone"));
    for (int i = 0; i < 4; ++i) {
        const float a = 1.5707963f * i;
        // Quarter turns on a circle of 2 m radius: the first seat is at z = 2, the second at x =
        // 2. That keeps the seats within the base's 2.7 m radius.
        const glm::vec3 at{2.0f * std::sin(a), 0, 2.0f * std::cos(a)};
        ride.Child(Box(("Pole" + std::to_string(i + 1)).c_str(), at + glm::vec3(0, 2.0f, 0), {0.1f, 3.4f, 0.1f}, base, "cylinder"));
        ride.Child(Box(("Seat" + std::to_string(i + 1)).c_str(), at + glm::vec3(0, 1.2f, 0), {0.7f, 0.6f, 1.1f}, seats[i]));
    }
    return Obj(kCarouselProp)
        .Note("its ride spins (Rotate)")
        .Child(Box("Base", {0, 0.2f, 0}, {5.4f, 0.4f, 5.4f}, base, "cylinder"))
        .Child(Box("Pole", {0, 2.2f, 0}, {0.35f, 3.6f, 0.35f}, base, "cylinder"))
        .Child(ride);
}

// A pedestrian standing on its feet at the object's origin, facing +z; the walk comes with the
// object the level places it under.
Json Pedestrian(int look) {
    // The look must be 0 to 2, the rows of both tables; a fourth look needs a new row in each.
    static const glm::vec4 kShirts[] = {{0.85f, 0.25f, 0.25f, 1}, {0.25f, 0.45f, 0.85f, 1}, {0.95f, 0.75f, 0.2f, 1}};
    static const glm::vec4 kLegs[] = {{0.2f, 0.22f, 0.3f, 1}, {0.35f, 0.3f, 0.25f, 1}, {0.15f, 0.15f, 0.17f, 1}};
    const glm::vec4 skin{0.93f, 0.76f, 0.62f, 1};
    // The legs reach 0.84 m, the body spans 0.82 to 1.42 and the head starts at 1.43, so the
    // figure has no gap to notice.
    return Obj(PedestrianTemplate(look))
        .Child(Box("Legs", {0, 0.42f, 0}, {0.36f, 0.84f, 0.24f}, kLegs[look]))
        .Child(Box("Body", {0, 1.12f, 0}, {0.5f, 0.6f, 0.3f}, kShirts[look]))
        .Child(Box("Head", {0, 1.58f, 0}, {0.3f, 0.3f, 0.3f}, skin, "sphere"));
}

}  // namespace

std::string PedestrianTemplate(int look) { return "CityPedestrian" + std::to_string(look + 1); }

std::string PropTemplate(Env env, int kind) {
    // Rows follow the order of Env, whose value is the index, so a reordered or extended enum
    // needs the same change here. Each name has to exist in Defs.
    static const char* kNames[5][2] = {{"SnowPine", "SnowMound"},   {"GrassTree", "GrassBush"},
                                       {"BeachPalm", "BeachUmbrella"}, {"SandCactus", "SandRock"},
                                       {"CityBlock", "CityLamp"}};
    // Any kind other than 0 picks the second name.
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
    out.emplace_back(kWindmillProp, Windmill());
    out.emplace_back(kCarouselProp, Carousel());
    for (int look = 0; look < kPedestrianLooks; ++look) out.emplace_back(PedestrianTemplate(look), Pedestrian(look));
    return out;
}

}  // namespace carsmash::content
