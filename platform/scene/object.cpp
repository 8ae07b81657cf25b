#include "platform/scene/object.h"

namespace engine {
namespace {
uint64_t g_nextId = 1;
int g_deadBlocks = 0;
}  // namespace

namespace detail {
void AddRef(LifeBlock* b) {
    ++b->refs;
}

void DropRef(LifeBlock* b) {
    if (--b->refs > 0 || b->ptr) return;
    --g_deadBlocks;
    delete b;
}
}  // namespace detail

Object::Object() : life_(new detail::LifeBlock), id_(g_nextId++) {
    life_->ptr = this;
}

Object::~Object() {
    life_->alive = false;
    life_->ptr = nullptr;
    if (life_->refs == 0)
        delete life_;
    else
        ++g_deadBlocks;
}

void Object::Retire(Object* o) {
    if (!o) return;
    o->life_->alive = false;
    delete o;
}

int Object::DeadBlockCount() {
    return g_deadBlocks;
}

}  // namespace engine
