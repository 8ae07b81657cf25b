/*
 * Runs one frame over a scene that holds a single object.
 */
#include <gtest/gtest.h>

#include "platform/scene/scene.h"

TEST(Smoke, SceneFrames) {
    engine::Scene s;
    s.CreateObject("a");
    s.Frame(1.0 / 60);
    EXPECT_EQ(s.ObjectCount(), 1u);
}
