#pragma once
// Base of everything a scene owns (game objects and components) and the handles that refer to it.
//
// A handle (`Ref<T>`) shares a small life record with its target. Destroying the target clears
// the record, so every handle to it reads as null from then on and never dangles.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object;

// Shared between an object and every handle to it; `object` is cleared when it is destroyed.
struct Life {
    Object* object = nullptr;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint64_t InstanceId() const { return id_; }
    // True once destruction was requested (it completes at the end of the frame).
    bool IsDestroying() const { return destroying_; }

    const std::shared_ptr<Life>& LifeRecord() const { return life_; }

protected:
    friend class Engine;
    friend class GameObject;
    void MarkDestroying() { destroying_ = true; }

private:
    std::shared_ptr<Life> life_;
    std::uint64_t id_;
    bool destroying_ = false;
};

// Untyped handle: what the field loader fills in before the typed handle reads it.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* target) { Reset(target); }
    void Reset(const Object* target = nullptr) { life_ = target ? target->LifeRecord() : nullptr; }
    Object* GetObject() const { return life_ ? life_->object : nullptr; }
    explicit operator bool() const { return GetObject() != nullptr; }
    // A handle that was given a target that has since been destroyed (not one never set).
    bool IsDangling() const { return life_ && !life_->object; }

private:
    std::shared_ptr<Life> life_;
};

template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* target) : RefBase(target) {}
    Ref& operator=(const T* target) { Reset(target); return *this; }
    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }
    bool operator==(const T* other) const { return Get() == other; }
};

}  // namespace engine
