#pragma once
// Base of everything a Ref<T> can point at: scene objects and components.
// Memory outlives destruction while a Ref holds it, so plain data stays readable.
#include <cstdint>

namespace engine {

class Object;

namespace detail {
/// Shared between an object and the Refs that point at it.
struct LifeBlock {
    Object* ptr = nullptr;      ///< null once the memory itself is gone
    uint32_t refs = 0;          ///< number of Refs holding the block
    bool alive = true;          ///< false once the object is destroyed
    bool orphaned = false;      ///< destroyed but kept for Refs; the last Ref frees it
    LifeBlock* prev = nullptr;  ///< graveyard links while orphaned
    LifeBlock* next = nullptr;
};
void AddRef(LifeBlock* b);
void DropRef(LifeBlock* b);
}  // namespace detail

/// An engine object with identity and a liveness block.
class Object {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// False once destroyed (its memory may still be readable through a Ref).
    bool IsAlive() const { return life_->alive; }
    /// Unique, never reused, id of this object.
    uint64_t InstanceId() const { return id_; }
    detail::LifeBlock* Life() const { return life_; }

    /// Marks the object dead and hands its memory to the Refs still holding it (or frees it).
    static void Retire(Object* o);
    /// Frees every destroyed object still held by Refs (at shutdown).
    static void FreeGraveyard();
    /// Number of destroyed objects whose memory is still held by Refs.
    static int GraveyardSize();

  private:
    detail::LifeBlock* life_;
    uint64_t id_;
};

}  // namespace engine
