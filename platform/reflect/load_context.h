#pragma once
// State of one template or scene load: file name for messages, deferred reference fixups.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace engine {

using Json = nlohmann::json;
class SceneObject;

struct LoadContext {
    std::string file;             ///< asset path for messages
    SceneObject* root = nullptr;  ///< node that "#path" references resolve against
    std::vector<std::function<void()>>* fixups = nullptr;  ///< run once the tree is built
    int errors = 0;

    /// Reports a bad key or value, naming the file and the key.
    void Error(std::string_view key, std::string_view problem) {
        ++errors;
        log::Error("{}: '{}': {}", file, key, problem);
    }
    void Defer(std::function<void()> fn) {
        if (fixups)
            fixups->push_back(std::move(fn));
        else
            fn();
    }
};

}  // namespace engine
