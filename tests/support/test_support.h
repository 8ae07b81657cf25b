#pragma once
// Shared helpers for engine-level tests: a scene driven frame by frame with a chosen Δt, the
// built assets, scratch folders and files, and a fresh preference store.
#include <string>

#include "platform/scene/scene.h"

namespace testing_support {

/// Runs `n` frames of `dt` seconds.
void Frames(engine::Scene& s, int n, double dt = 1.0 / 60.0);
/// A fresh, empty directory under the system's temp folder.
std::string TempDir(const std::string& tag);
/// The built assets folder (PJ_ASSETS; the build's own folder unless the caller set another).
const std::string& AssetsDir();
/// The repository's assets, before the build's copy step rewrote any of them.
std::string SourceAssetsDir();
/// Writes `text` to `path` as it stands, creating the folders on the way.
void WriteFile(const std::string& path, const std::string& text);
/// Points the asset database at the built assets, opens an empty preference store in a fresh
/// folder and quiets the log: the start of every test or benchmark that runs the game.
/// Returns the store's folder.
std::string FreshGameData(const std::string& tag);

}  // namespace testing_support
