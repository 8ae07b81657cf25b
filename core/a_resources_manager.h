#pragma once
// Loader over the asset database, with merged release requests (one per frame at most).
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/assets/asset_db.h"

namespace popjoust {

class AResourcesManager : public NovraBehaviour {
  public:
    AResourcesManager() { EnableTicks(engine::kTickUpdate); }

    void Update() override;
    /// Requests a release of unreferenced assets; several requests in a frame start one release.
    void UnloadUnusedAssets() { _needUnload = true; }

    template <class T>
    std::shared_ptr<T> Load(const std::string& path) const {
        return engine::AssetDb::Get().Load<T>(path);
    }
    /// Loads path + startIndex, path + (startIndex + 1)... up to the first missing index.
    template <class T>
    std::vector<std::shared_ptr<T>> LoadIterator(const std::string& path, int startIndex) {
        std::vector<std::shared_ptr<T>> out;
        for (int i = startIndex;; ++i) {
            auto a = Load<T>(path + std::to_string(i));
            if (!a) break;
            out.push_back(std::move(a));
        }
        LogLoaded(path, out.size(), TypeLabel<T>());
        return out;
    }
    /// Every asset of type T in the folder, by name (a later one replaces an earlier one).
    template <class T>
    std::map<std::string, std::shared_ptr<T>> LoadDictionary(const std::string& path) {
        std::map<std::string, std::shared_ptr<T>> out;
        for (auto& a : engine::AssetDb::Get().LoadAll<T>(path))
            out[a->name()] = a;
        LogLoaded(path, out.size(), TypeLabel<T>());
        return out;
    }
    /// Text asset parsed as JSON, or null JSON with "[JSON]: <file> not found !" logged.
    nlohmann::json LoadJson(const std::string& file);

    /// Flag of the services configuration's active log categories that enables loader logs.
    static constexpr int LOG_RESOURCES = 1;
    /// The services configuration hands its active log categories over here when it loads.
    static void SetActiveLogs(int flags) { s_activeLogs = flags; }
    static int activeLogs() { return s_activeLogs; }

  protected:
    /// "[Orlune - Ressource Loader] " + message, when the configuration enables loader logs.
    void DebugLog(const std::string& message) const;

  private:
    template <class T>
    static std::string TypeLabel() {
        return ShortTypeName(typeid(T));
    }
    /// Class name without namespaces ("TextAsset").
    static std::string ShortTypeName(const std::type_info& t);
    void LogLoaded(const std::string& path, size_t count, const std::string& type) const;
    bool _needUnload = false;
    static inline int s_activeLogs = 0;
};

}  // namespace popjoust
