/*
 * Moves pixels between PNG files and packed 8-bit RGBA vectors through the stb image libraries;
 * both directions return false with a message in `error`, which stays untouched on success.
 */
#include "platform/render/png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace engine {

bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
             std::string& error) {
    // Widening first keeps the product out of int arithmetic; a 2x2 image needs 16 bytes, and
    // surplus bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        error = "no pixels to write";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool LoadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string& error) {
    int n = 0;
    // The 4 makes stb expand grey or RGB files to RGBA.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = path + ": " + (why ? why : "cannot read");
        return false;
    }
    rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace engine
