#include "platform/scene/object.h"

namespace engine {
namespace {
uint64_t g_nextId = 1;
detail::LifeBlock* g_graveyard = nullptr;
int g_graveyardSize = 0;

void Unlink(detail::LifeBlock* b) {
    if (b->prev)
        b->prev->next = b->next;
    else if (g_graveyard == b)
        g_graveyard = b->next;
    if (b->next) b->next->prev = b->prev;
    b->prev = b->next = nullptr;
    --g_graveyardSize;
}
}  // namespace

namespace detail {
void AddRef(LifeBlock* b) {
    ++b->refs;
}

void DropRef(LifeBlock* b) {
    if (--b->refs > 0) return;
    if (b->orphaned) {
        Unlink(b);
        b->orphaned = false;
        Object* o = b->ptr;
        ++b->refs;  // keep the block while the destructor runs
        delete o;
        --b->refs;
        delete b;
    } else if (b->ptr == nullptr) {
        delete b;
    }
}
}  // namespace detail

Object::Object() : life_(new detail::LifeBlock), id_(g_nextId++) {
    life_->ptr = this;
}

Object::~Object() {
    life_->alive = false;
    life_->ptr = nullptr;
    if (life_->orphaned) Unlink(life_), life_->orphaned = false;
    if (life_->refs == 0) delete life_;
}

void Object::Retire(Object* o) {
    if (!o) return;
    detail::LifeBlock* b = o->life_;
    b->alive = false;
    if (b->refs == 0) {
        delete o;
        return;
    }
    if (b->orphaned) return;
    b->orphaned = true;
    b->next = g_graveyard;
    if (g_graveyard) g_graveyard->prev = b;
    g_graveyard = b;
    ++g_graveyardSize;
}

void Object::FreeGraveyard() {
    while (g_graveyard) {
        detail::LifeBlock* b = g_graveyard;
        Unlink(b);
        b->orphaned = false;
        delete b->ptr;  // the block survives: Refs still point at it
    }
}

int Object::GraveyardSize() {
    return g_graveyardSize;
}

}  // namespace engine
