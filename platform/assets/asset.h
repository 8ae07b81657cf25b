#pragma once
// Base of every loaded asset (templates, texts, materials, clips...).
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class Asset {
  public:
    virtual ~Asset() = default;
    /// Path as the game names it ("Maps/Map7").
    std::string path;
    /// Last part of the path ("Map7").
    std::string name() const {
        auto s = path.rfind('/');
        return s == std::string::npos ? path : path.substr(s + 1);
    }
};

/// Loads an asset of a registered type by path (cached), or null with a logged error.
std::shared_ptr<Asset> LoadAssetOfType(std::type_index type, std::string_view path);

}  // namespace engine
