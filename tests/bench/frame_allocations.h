#pragma once
// Heap allocations of the measured frames of a whole-game benchmark, each frame counted from
// before its input step to the end of Scene::Frame (every allocation of the process,
// libraries included). Steady frames are those that neither end nor start a level; the late
// figures are the steady frames after the first ones, which fill what is kept for reuse
// (effect instances, lists at their peak). PJ_ALLOC_TRACE=n prints the n most frequent call
// stacks of the steady frames' allocations (1: 40), for addr2line.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "alloc_counter.h"

namespace bench_support {

class FrameAllocations {
  public:
    explicit FrameAllocations(size_t firstFrames = 1000) : firstFrames_(firstFrames) {
        const char* env = std::getenv("PJ_ALLOC_TRACE");
        traceStacks_ = env ? std::atoi(env) : 0;
        trace_ = env != nullptr;
        if (trace_) testing_support::TraceAllocations(true);
    }
    ~FrameAllocations() {
        if (trace_) testing_support::TraceAllocations(false);
    }

    /// Before the frame's input step.
    void BeginFrame() {
        start_ = testing_support::Allocations();
        if (trace_) traceMark_ = testing_support::TraceMark();
    }
    /// After the frame; `steady` is false for a frame that ended the level (its stacks are
    /// left out of the trace).
    void EndFrame(bool steady) {
        const size_t made = testing_support::Allocations() - start_;
        if (!steady) {
            if (trace_) testing_support::DropTracesSince(traceMark_);
            endAllocations_ += made;
            ++ends_;
            return;
        }
        allocations_ += made;
        allocating_ += made > 0;
        if (++frames_ > firstFrames_) {
            lateAllocations_ += made;
            lateAllocating_ += made > 0;
            ++lateFrames_;
        }
    }
    /// Counts what `fn` allocates as the process's first level start (what later levels find
    /// ready is made there); its stacks are left out of the trace.
    template <class F>
    void FirstStart(F&& fn) {
        if (trace_) testing_support::TraceAllocations(false);
        firstStartAllocations_ = testing_support::AllocationsDuring(fn);
        firstStart_ = true;
        if (trace_) testing_support::TraceAllocations(true);
    }
    /// Counts what `fn` allocates as one level start (its frames are not steady ones); the
    /// stacks of its allocations are left out of the trace.
    template <class F>
    void LevelStart(F&& fn) {
        if (trace_) testing_support::TraceAllocations(false);
        const size_t before = testing_support::Allocations();
        fn();
        startAllocations_ += testing_support::Allocations() - before;
        ++starts_;
        if (trace_) testing_support::TraceAllocations(true);
    }

    /// Counters: allocs and alloc_frames_pct (steady frames), allocs_late and
    /// alloc_frames_late_pct, allocs_per_end (the frame that ends a level) and
    /// allocs_per_start (from the home screen to the measured phase), allocs_first_start;
    /// then the trace.
    void Report(benchmark::State& state) {
        if (frames_ > 0) {
            const double n = static_cast<double>(frames_);
            state.counters["allocs"] = static_cast<double>(allocations_) / n;
            state.counters["alloc_frames_pct"] = 100.0 * static_cast<double>(allocating_) / n;
        }
        if (lateFrames_ > 0) {
            const double n = static_cast<double>(lateFrames_);
            state.counters["allocs_late"] = static_cast<double>(lateAllocations_) / n;
            state.counters["alloc_frames_late_pct"] =
                100.0 * static_cast<double>(lateAllocating_) / n;
        }
        if (ends_ > 0)
            state.counters["allocs_per_end"] =
                static_cast<double>(endAllocations_) / static_cast<double>(ends_);
        if (starts_ > 0)
            state.counters["allocs_per_start"] =
                static_cast<double>(startAllocations_) / static_cast<double>(starts_);
        if (firstStart_)
            state.counters["allocs_first_start"] = static_cast<double>(firstStartAllocations_);
        if (trace_)
            testing_support::PrintAllocationTraces(stderr, traceStacks_ > 1 ? traceStacks_ : 40);
    }

  private:
    size_t firstFrames_;
    bool trace_ = false;
    int traceStacks_ = 0;
    size_t start_ = 0;
    size_t traceMark_ = 0;
    size_t frames_ = 0, allocations_ = 0, allocating_ = 0;
    size_t lateFrames_ = 0, lateAllocations_ = 0, lateAllocating_ = 0;
    size_t ends_ = 0, endAllocations_ = 0;
    size_t starts_ = 0, startAllocations_ = 0;
    bool firstStart_ = false;
    size_t firstStartAllocations_ = 0;
};

}  // namespace bench_support
