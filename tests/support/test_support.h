#pragma once
// Shared helpers for engine-level tests: a scene driven frame by frame with a chosen Δt.
#include <string>

#include "platform/scene/scene.h"

namespace testing_support {

/// Runs `n` frames of `dt` seconds.
void Frames(engine::Scene& s, int n, double dt = 1.0 / 60.0);
/// A fresh, empty directory under the system's temp folder.
std::string TempDir(const std::string& tag);

}  // namespace testing_support
