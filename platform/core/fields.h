#pragma once
// Editor fields. Every component class declares its editor-set fields once, in
//     void Fields(engine::FieldVisitor& v) override { Super::Fields(v); v.Field("speed", speed); ... }
// and that one declaration drives loading from JSON, reference resolution, validation and the
// scenario driver's look-ups (each is a FieldVisitor).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"

namespace engine {

class GameObject;
class Component;

// A template (an object tree in content/templates) named by its resource name.
struct TemplateRef {
    std::string name;
    bool empty() const { return name.empty(); }
};

// A named asset of one kind (sound clip, sprite, material, mesh...), resolved by name.
struct AssetRef {
    std::string name;
    bool empty() const { return name.empty(); }
};

// RGBA colour, 0..1.
using Color = glm::vec4;

// How a reference field finds its target on the object a path names.
struct RefTarget {
    const std::type_info* type;             // GameObject or a component class
    Object* (*find)(GameObject& on);        // the object itself, or its component of that type
};

template <class T>
RefTarget RefTargetFor();

// A list of handles, visited without knowing their element type.
class RefListAccess {
public:
    virtual ~RefListAccess() = default;
    virtual std::size_t Size() const = 0;
    virtual void Resize(std::size_t n) = 0;
    virtual RefBase& At(std::size_t i) = 0;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    // The kinds a field may have.
    virtual void Value(std::string_view name, bool& v) = 0;
    virtual void Value(std::string_view name, int& v) = 0;
    virtual void Value(std::string_view name, float& v) = 0;
    virtual void Value(std::string_view name, double& v) = 0;
    virtual void Value(std::string_view name, std::string& v) = 0;
    virtual void Value(std::string_view name, glm::vec2& v) = 0;
    virtual void Value(std::string_view name, glm::vec3& v) = 0;
    virtual void Value(std::string_view name, glm::vec4& v) = 0;
    virtual void Value(std::string_view name, std::vector<int>& v) = 0;
    virtual void Value(std::string_view name, std::vector<float>& v) = 0;
    virtual void Value(std::string_view name, std::vector<std::string>& v) = 0;
    virtual void Value(std::string_view name, std::vector<glm::vec3>& v) = 0;
    virtual void Value(std::string_view name, TemplateRef& v) = 0;
    virtual void Value(std::string_view name, std::vector<TemplateRef>& v) = 0;
    virtual void Asset(std::string_view name, std::string_view kind, AssetRef& v) = 0;
    virtual void Asset(std::string_view name, std::string_view kind, std::vector<AssetRef>& v) = 0;
    virtual void Reference(std::string_view name, RefBase& ref, RefTarget target) = 0;
    virtual void References(std::string_view name, RefListAccess& list, RefTarget target) = 0;
    // A nested record (a plain struct with its own fields) and a list of them.
    virtual void Record(std::string_view name, const std::function<void(FieldVisitor&)>& fields) = 0;
    virtual void Records(std::string_view name, const std::function<std::size_t()>& size,
                         const std::function<void(std::size_t)>& resize,
                         const std::function<void(std::size_t, FieldVisitor&)>& element) = 0;

    // A value that has the right kind but cannot be used (too few points, out of range), found
    // by the class after its fields were visited. The content loader reports it with the file,
    // the object and the field; every other visitor ignores it.
    virtual void Problem(std::string_view /*field*/, std::string_view /*message*/) {}

    // Conveniences used by component classes.
    template <class T>
    void Field(std::string_view name, T& value) {
        if constexpr (std::is_enum_v<T>) {
            int raw = static_cast<int>(value);
            Value(name, raw);
            value = static_cast<T>(raw);
        } else {
            Value(name, value);
        }
    }
    template <class T>
    void Field(std::string_view name, Ref<T>& ref) {
        Reference(name, ref, RefTargetFor<T>());
    }
    template <class T>
    void Field(std::string_view name, std::vector<Ref<T>>& refs);
    template <class S>
        requires requires(S s, FieldVisitor& v) { s.Fields(v); }
    void Field(std::string_view name, S& record) {
        Record(name, [&record](FieldVisitor& v) { record.Fields(v); });
    }
    template <class S>
        requires requires(S s, FieldVisitor& v) { s.Fields(v); }
    void Field(std::string_view name, std::vector<S>& records) {
        Records(
            name, [&records] { return records.size(); }, [&records](std::size_t n) { records.resize(n); },
            [&records](std::size_t i, FieldVisitor& v) { records[i].Fields(v); });
    }
    void Clip(std::string_view name, AssetRef& v) { Asset(name, "clip", v); }
    void Clips(std::string_view name, std::vector<AssetRef>& v) { Asset(name, "clip", v); }
    void Sprite(std::string_view name, AssetRef& v) { Asset(name, "sprite", v); }
    void Sprites(std::string_view name, std::vector<AssetRef>& v) { Asset(name, "sprite", v); }
    void Material(std::string_view name, AssetRef& v) { Asset(name, "material", v); }
    void Materials(std::string_view name, std::vector<AssetRef>& v) { Asset(name, "material", v); }
};

template <class T>
class RefList final : public RefListAccess {
public:
    explicit RefList(std::vector<Ref<T>>& refs) : refs_(refs) {}
    std::size_t Size() const override { return refs_.size(); }
    void Resize(std::size_t n) override { refs_.resize(n); }
    RefBase& At(std::size_t i) override { return refs_[i]; }

private:
    std::vector<Ref<T>>& refs_;
};

template <class T>
void FieldVisitor::Field(std::string_view name, std::vector<Ref<T>>& refs) {
    RefList<T> list(refs);
    References(name, list, RefTargetFor<T>());
}

// An enumeration written by name in content ("radial360", "cone"): visited as a name of a declared
// asset kind, so the content loader reports an unknown name like any unknown asset. `names` lists
// the enumerators' names in order.
template <class E, std::size_t N>
void NamedField(FieldVisitor& v, std::string_view field, std::string_view kind,
                const std::array<std::string_view, N>& names, E& value) {
    const auto index = static_cast<std::size_t>(value);
    AssetRef ref{std::string(index < N ? names[index] : names[0])};
    v.Asset(field, kind, ref);
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == ref.name) value = static_cast<E>(i);
}

// A visitor that does nothing for every kind; derive and override what you need.
class NullFieldVisitor : public FieldVisitor {
public:
    void Value(std::string_view, bool&) override {}
    void Value(std::string_view, int&) override {}
    void Value(std::string_view, float&) override {}
    void Value(std::string_view, double&) override {}
    void Value(std::string_view, std::string&) override {}
    void Value(std::string_view, glm::vec2&) override {}
    void Value(std::string_view, glm::vec3&) override {}
    void Value(std::string_view, glm::vec4&) override {}
    void Value(std::string_view, std::vector<int>&) override {}
    void Value(std::string_view, std::vector<float>&) override {}
    void Value(std::string_view, std::vector<std::string>&) override {}
    void Value(std::string_view, std::vector<glm::vec3>&) override {}
    void Value(std::string_view, TemplateRef&) override {}
    void Value(std::string_view, std::vector<TemplateRef>&) override {}
    void Asset(std::string_view, std::string_view, AssetRef&) override {}
    void Asset(std::string_view, std::string_view, std::vector<AssetRef>&) override {}
    void Reference(std::string_view, RefBase&, RefTarget) override {}
    void References(std::string_view, RefListAccess&, RefTarget) override {}
    void Record(std::string_view, const std::function<void(FieldVisitor&)>& fields) override { fields(*this); }
    void Records(std::string_view, const std::function<std::size_t()>& size,
                 const std::function<void(std::size_t)>&,
                 const std::function<void(std::size_t, FieldVisitor&)>& element) override {
        for (std::size_t i = 0, n = size(); i < n; ++i) element(i, *this);
    }
};

}  // namespace engine
