#pragma once
// A content document read once into the form the loader builds objects from. Reading a scene or
// template file (checking every field, reporting every problem) happens once per run; each
// instantiation then copies these prepared values onto fresh components without looking at the
// document again.
//
// A component's fields are kept as the values the document set, each tagged with the position
// of its visit in the class's `Fields` declaration: replaying the declaration on a new component
// hands each visit its value (or leaves the field at its default when the document had none).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/fields.h"

namespace engine {

struct ComponentType;
struct PreparedField;

// The values a document set on one component or record, in visit order.
struct PreparedFields {
    std::vector<PreparedField> values;
};

// An object path a reference field names, resolved when the objects are built; `field` is how
// a problem names the field ("Linker.target", "Linker.list[2]").
struct PreparedPath {
    std::string path;
    std::string field;
};
struct PreparedPaths {
    std::size_t size = 0;                                   // the list's length in the document
    std::vector<std::pair<std::size_t, PreparedPath>> set;  // the elements that name an object
};
struct PreparedRecords {
    std::vector<PreparedFields> elements;
};

using PreparedValue =
    std::variant<bool, int, float, double, std::string, glm::vec2, glm::vec3, glm::vec4, std::vector<int>,
                 std::vector<float>, std::vector<std::string>, std::vector<glm::vec3>, TemplateRef,
                 std::vector<TemplateRef>, AssetRef, std::vector<AssetRef>, PreparedPath, PreparedPaths,
                 PreparedFields, PreparedRecords>;

struct PreparedField {
    std::uint32_t visit = 0;  // the how-manieth visit of the declaration this value belongs to
    PreparedValue value;
};

struct PreparedComponent {
    const ComponentType* type = nullptr;
    std::optional<bool> enabled;
    PreparedFields fields;
};

// One object entry of a document: an object of its own, or a placed copy of a template with
// the header values the placement sets.
struct PreparedObject {
    std::string placed;  // the template placed here; empty for an object of its own
    std::optional<std::string> name;
    std::optional<bool> active;
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<glm::vec3> position;
    std::optional<glm::vec3> rotation;  // Euler angles, degrees
    std::optional<glm::vec3> scale;
    std::vector<PreparedComponent> components;
    std::vector<PreparedObject> children;
};

// A whole document: its file (named in problems found while building) and its root entries.
struct PreparedDocument {
    std::string file;
    std::vector<PreparedObject> roots;
};

// Hands prepared values to the visits of a `Fields` declaration. References are passed to
// `reference` with their target, to be resolved once every object of the build exists.
class PreparedFieldWriter final : public FieldVisitor {
public:
    using ReferenceSink = void (*)(void* context, RefBase& ref, RefTarget target, const PreparedPath& path);
    PreparedFieldWriter(const PreparedFields& fields, ReferenceSink reference, void* context)
        : fields_(fields), reference_(reference), context_(context) {}

    void Value(std::string_view, bool& v) override { Assign(v); }
    void Value(std::string_view, int& v) override { Assign(v); }
    void Value(std::string_view, float& v) override { Assign(v); }
    void Value(std::string_view, double& v) override { Assign(v); }
    void Value(std::string_view, std::string& v) override { Assign(v); }
    void Value(std::string_view, glm::vec2& v) override { Assign(v); }
    void Value(std::string_view, glm::vec3& v) override { Assign(v); }
    void Value(std::string_view, glm::vec4& v) override { Assign(v); }
    void Value(std::string_view, std::vector<int>& v) override { Assign(v); }
    void Value(std::string_view, std::vector<float>& v) override { Assign(v); }
    void Value(std::string_view, std::vector<std::string>& v) override { Assign(v); }
    void Value(std::string_view, std::vector<glm::vec3>& v) override { Assign(v); }
    void Value(std::string_view, TemplateRef& v) override { Assign(v); }
    void Value(std::string_view, std::vector<TemplateRef>& v) override { Assign(v); }
    void Asset(std::string_view, std::string_view, AssetRef& v) override { Assign(v); }
    void Asset(std::string_view, std::string_view, std::vector<AssetRef>& v) override { Assign(v); }
    void Reference(std::string_view, RefBase& ref, RefTarget target) override;
    void References(std::string_view, RefListAccess& list, RefTarget target) override;
    void Record(std::string_view, const std::function<void(FieldVisitor&)>& fields) override;
    void Records(std::string_view, const std::function<std::size_t()>& size,
                 const std::function<void(std::size_t)>& resize,
                 const std::function<void(std::size_t, FieldVisitor&)>& element) override;

private:
    // This visit's prepared value, if the document set one of the kind the visit takes.
    template <class T>
    const T* Take() {
        const std::uint32_t visit = visit_++;
        if (next_ >= fields_.values.size() || fields_.values[next_].visit != visit) return nullptr;
        return std::get_if<T>(&fields_.values[next_++].value);
    }
    template <class T>
    void Assign(T& v) {
        if (const T* value = Take<T>()) v = *value;
    }

    const PreparedFields& fields_;
    ReferenceSink reference_;
    void* context_;
    std::size_t next_ = 0;
    std::uint32_t visit_ = 0;
};

}  // namespace engine
