#pragma once
// Rating popup package (simulated): store ids, show or force-show, and whether the popup is on
// screen; its journal is "rating.jsonl".
#include <memory>
#include <string>

namespace engine::sdk {

class RatingPopup {
  public:
    virtual ~RatingPopup() = default;
    static RatingPopup& Get();
    /// Replaces the package (a platform binding, or a test double); null restores the simulation.
    static void Install(std::unique_ptr<RatingPopup> p);

    /// The app's store id on the other platform and this application's package identifier.
    virtual void Configure(const std::string& appleId, const std::string& packageId) = 0;
    /// Shows the popup; `force` passes over the package's own display rules.
    virtual void Show(bool force) = 0;
    virtual bool IsShowing() const = 0;
};

}  // namespace engine::sdk
