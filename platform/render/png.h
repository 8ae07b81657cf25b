#pragma once
// PNG files for screenshots and tools.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Writes RGBA pixels (rows top first) as a PNG; false with `error` on failure.
bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
             std::string& error);
/// Reads a PNG as RGBA (rows top first); false with `error` on failure.
bool LoadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string& error);

}  // namespace engine
