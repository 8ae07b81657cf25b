#pragma once
// The games API's URLs and requests: GET and POST through the platform's web client, with
// completions of tracked requests delivered once per frame (at most one a frame).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/web.h"
#include "services/base_manager.h"

namespace orlune {

class RequestManager : public BaseManager {
  public:
    /// Completion of a tracked request: the answer text, or none when it failed.
    using OnComplete = std::function<void(const std::optional<std::string>& text)>;

    /// The games API base, ending in "/v" ("" sends nothing: the --games-api option sets it).
    static inline std::string URL_PROD;
    /// A local development server base, ending in "/v".
    static inline std::string URL_DEV = "http://127.0.0.1:8787/v";
    static constexpr int VERSION = 6;
    static inline bool DEV_MODE = false;
    /// Sets URL_PROD from a service address ("http://host:port") or an API base ending in
    /// "/v"; "" clears it.
    static void SetGamesApi(const std::string& baseUrl);

    RequestManager() { EnableTicks(engine::kTickUpdate); }
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    void Start() override;
    void Update() override;

    /// Base + version + "/" + path (the development base when DEV_MODE and not `prod`).
    static std::string GetUrlEmptyStatic(const std::string& path, bool prod = false);
    std::string GetUrlEmpty(const std::string& path) const { return GetUrlEmptyStatic(path); }
    /// GetUrlEmpty(path) with the game and device parameters, then `gets`.
    std::string GetUrl(const std::string& path, const std::string& gets = "") const;
    std::string GetGameKey() const;
    std::string GetGameVersion() const;
    std::string GetGameAbTesting() const;
    int GetDevicePlatform() const { return 2; }
    std::string GetDeviceKey() const;
    std::string GetDeviceAdvertisingId() const;
    /// Whether a games API address is set (otherwise requests are refused).
    static bool HasApi();

    /// Starts a GET; `action` (if any) gets the result at a later frame. Null when refused.
    engine::web::RequestPtr SendGet(const std::string& uri, OnComplete action = nullptr);
    /// Starts a JSON POST; as SendGet.
    engine::web::RequestPtr SendPost(const std::string& uri, const std::string& data,
                                     OnComplete action = nullptr);

  private:
    struct Tracked {
        engine::web::RequestPtr request;  ///< null: refused before sending
        OnComplete action;
        std::string url;
    };
    void Log(const std::string& msg) const;
    std::vector<Tracked> _requests;
};

}  // namespace orlune
