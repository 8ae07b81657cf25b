#pragma once
// Base of everything a Ref<T> can point at: scene objects and components.
// A destroyed object's memory goes at once; the Refs still holding it keep only its small
// life block, which tells them it is gone.
#include <cstdint>

namespace engine {

class Object;
class Scene;

namespace detail {
/// Shared between an object and the Refs that point at it; outlives the object while a Ref
/// holds it.
struct LifeBlock {
    Object* ptr = nullptr;  ///< null once the object's memory is gone
    uint32_t refs = 0;      ///< number of Refs holding the block
    bool alive = true;      ///< false once the object is destroyed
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

    /// False once destroyed.
    bool IsAlive() const { return life_->alive; }
    /// Unique, never reused, id of this object.
    uint64_t InstanceId() const { return id_; }
    detail::LifeBlock* Life() const { return life_; }

    /// Marks the object dead and frees it; Refs to it test false from then on.
    static void Retire(Object* o);
    /// Number of life blocks that outlive their objects (held by Refs to destroyed objects).
    static int DeadBlockCount();

  private:
    friend class Scene;
    /// `n` ids never given before, the first returned (Scene::Renew: a tree built ahead and
    /// first used later takes new ones, as if made then).
    static uint64_t TakeIds(uint64_t n);

    detail::LifeBlock* life_;
    uint64_t id_;
};

}  // namespace engine
