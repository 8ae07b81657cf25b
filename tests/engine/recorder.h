/*
 * Turns the engine's lifecycle calls into text lines, so that a test can compare the order of
 * calls across several components. Recorders given the same journal append to it as "id.Event" in
 * the order they are called. Ticks are counted on each recorder and reach the journal only when
 * asked for.
 */
#pragma once
// A component that records every lifecycle call into a shared journal.
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& who, const char* what) { lines.push_back(who + "." + what); }
    void Clear() { lines.clear(); }
};

// The order is a template argument, so recorders with different execution orders are different
// component types.
template <int Order>
class RecorderT : public engine::Component {
  public:
    // The journal is borrowed and must outlive the component, since OnDestroy still writes to it.
    // With a null journal just the counters work.
    explicit RecorderT(Journal* j = nullptr, std::string id = "") : j_(j), id_(std::move(id)) {
        EnableTicks(engine::kTickUpdate | engine::kTickFixedUpdate | engine::kTickLateUpdate);
    }
    int ExecutionOrder() const override { return Order; }
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override {
        ++updates;
        if (logTicks) Log("Update");
    }
    void FixedUpdate() override {
        ++fixedUpdates;
        if (logTicks) Log("FixedUpdate");
    }
    void LateUpdate() override {
        ++lateUpdates;
        if (logTicks) Log("LateUpdate");
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnApplicationPause(bool p) override { Log(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Log("Quit"); }

    int updates = 0, fixedUpdates = 0, lateUpdates = 0;
    // Off by default, so per-frame lines do not bury the other events.
    bool logTicks = false;

  private:
    void Log(const char* what) {
        if (j_) j_->Add(id_, what);
    }
    Journal* j_;
    std::string id_;
};
using Recorder = RecorderT<0>;
