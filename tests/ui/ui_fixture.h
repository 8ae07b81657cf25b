#pragma once
// A scene with a canvas over a reference-sized view, and helpers to build elements.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_system.h"

namespace uitest {

class UiScene : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::device::SetScreenSize(1248, 2688);
        engine::Input::Reset();
        canvasObject = scene.CreateObject("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
    }
    void TearDown() override { engine::Input::Reset(); }

    /// An element under `parent` (the canvas when null) placed by its rect transform.
    engine::SceneObject* Element(const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax,
                                 glm::vec2 pivot, glm::vec2 size, glm::vec2 pos,
                                 engine::SceneObject* parent = nullptr) {
        auto* o = scene.CreateObject(name, parent ? parent : canvasObject);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->sizeDelta = size;
        rt->anchoredPosition = pos;
        rt->SyncTransform();
        return o;
    }
    /// A button of `size` with its lower-left corner at `corner` (screen units).
    engine::Button* ButtonAt(const char* name, glm::vec2 corner, glm::vec2 size,
                             engine::SceneObject* parent = nullptr, int* clicks = nullptr) {
        auto* o = Element(name, {0, 0}, {0, 0}, {0, 0}, size, corner, parent);
        o->AddComponent<engine::Image>();
        auto* b = o->AddComponent<engine::Button>();
        if (clicks) b->onClick.Add([clicks] { ++*clicks; });
        return b;
    }
    /// Screen rectangle of an element, from its transform.
    engine::Rect ScreenRect(engine::SceneObject* o) {
        engine::Rect r = engine::LocalRectOf(*o);
        glm::vec3 lo = o->transform().TransformPoint(glm::vec3(r.min, 0));
        glm::vec3 hi = o->transform().TransformPoint(glm::vec3(r.max(), 0));
        return {glm::vec2(lo), glm::vec2(hi - lo)};
    }
    /// A press and release at `p` (`q` for the release), each followed by a frame.
    void Tap(glm::vec2 p, std::optional<glm::vec2> q = std::nullopt, int pointer = 0) {
        engine::Input::QueuePointer(pointer, engine::PointerAction::Down, p);
        scene.Frame(1.0 / 60.0);
        engine::Input::QueuePointer(pointer, engine::PointerAction::Up, q.value_or(p));
        scene.Frame(1.0 / 60.0);
    }

    engine::Scene scene;
    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
};

}  // namespace uitest
