#pragma once
// Templates (prefabs) and scenes in JSON:
//   { "name", "tag", "layer", "active", "transform": {"position", "rotation", "scale"},
//     "components": [ {"type": "WeaponScript", "HP": 3} ], "children": [ ... ] }
// A node with "template": "Riders/Rider" instantiates that template and applies the rest
// of the node as a patch: its component entries change the template's components of the
// same type (or add them), and "overrides": {"Body/Head": {patch}} patch descendants.
// References: "#Body/RightHand" (node), "#Body:WeaponAbilities" (component), "@Materials/Steel"
// (asset).
#include <string>
#include <string_view>

#include "platform/assets/asset.h"
#include "platform/reflect/load_context.h"

namespace engine {

class SceneObject;
class Scene;

class TemplateAsset : public Asset {
  public:
    Json root;
    /// Why the file could not be read as a template (empty when it could); `root` is then {}.
    std::string error;
};

/// Builds a template under `parent` (null: a root); its components wake when built.
SceneObject* Instantiate(const TemplateAsset& t, SceneObject* parent = nullptr);
/// Same by asset path; null with a logged error when the asset is missing.
SceneObject* Instantiate(std::string_view path, SceneObject* parent = nullptr);
/// Builds a node from JSON; `file` names it in messages.
SceneObject* InstantiateJson(const Json& node, const std::string& file,
                             SceneObject* parent = nullptr);
/// Replaces the scene's objects (but those kept across loads) with a scene asset
/// ({"roots": [nodes]}); false, with `error` set and the scene untouched, when the asset is
/// missing or damaged.
bool LoadScene(Scene& scene, std::string_view path, std::string* error = nullptr);

}  // namespace engine
