/*
 * Gives each new object a life record and an id from an atomic counter.
 */
#include "platform/core/object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> g_next_id{1};
}

Object::Object() : life_(std::make_shared<Life>(Life{this})), id_(g_next_id++) {}

Object::~Object() { life_->object = nullptr; }

}  // namespace engine
