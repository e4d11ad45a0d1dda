/*
 * Replays prepared references and nested records onto a component's fields. Each override calls
 * Take once, even when the document set no value, which keeps the visit count in step with the
 * declaration.
 */
#include "platform/core/prepared_object.h"

namespace engine {

void PreparedFieldWriter::Reference(std::string_view, RefBase& ref, RefTarget target) {
    if (const PreparedPath* path = Take<PreparedPath>()) reference_(context_, ref, target, *path);
}

void PreparedFieldWriter::References(std::string_view, RefListAccess& list, RefTarget target) {
    const PreparedPaths* paths = Take<PreparedPaths>();
    if (!paths) return;
    list.Resize(paths->size);
    // Only listed elements reach the sink: with size 3 and only index 1 in the set, elements 0 and
    // 2 stay as Resize left them.
    for (const auto& [index, path] : paths->set) reference_(context_, list.At(index), target, path);
}

void PreparedFieldWriter::Record(std::string_view, const std::function<void(FieldVisitor&)>& fields) {
    if (const PreparedFields* record = Take<PreparedFields>()) {
        // The nested writer counts visits from 0 again, over the record's own values.
        PreparedFieldWriter inner(*record, reference_, context_);
        fields(inner);
    }
}

void PreparedFieldWriter::Records(std::string_view, const std::function<std::size_t()>&,
                                  const std::function<void(std::size_t)>& resize,
                                  const std::function<void(std::size_t, FieldVisitor&)>& element) {
    const PreparedRecords* records = Take<PreparedRecords>();
    if (!records) return;
    resize(records->elements.size());
    for (std::size_t i = 0; i < records->elements.size(); ++i) {
        PreparedFieldWriter inner(records->elements[i], reference_, context_);
        element(i, inner);
    }
}

}  // namespace engine
