#include "platform/render/gpu_slot.h"

namespace engine {
namespace {
std::vector<std::pair<void*, uint32_t>>& Queue() {
    // Never destroyed: resources held by other statics may die after it at exit.
    static auto* q = new std::vector<std::pair<void*, uint32_t>>();
    return *q;
}
}  // namespace

GpuSlot::~GpuSlot() {
    if (id != 0 && owner) Queue().emplace_back(owner, id);
}

std::vector<std::pair<void*, uint32_t>> TakeGpuReleases() {
    std::vector<std::pair<void*, uint32_t>> out;
    out.swap(Queue());
    return out;
}

}  // namespace engine
