#pragma once
// The player's A/B sample: drawn once among "control" and the configured samples, stored for
// good, shown in the settings panel and sent with analytics.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/base_manager.h"

namespace orlune {

class ABTestingManager : public BaseManager {
  public:
    /// Preference key of the stored sample.
    static constexpr const char* PLAYER_SAMPLE = "NOVRA_PLAYER_SAMPLE";

    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    void Start() override;

    /// The player's full sample name ("1-boss-maps"), assigning one on first use; "" when no
    /// test was configured at assignment time.
    std::string GetPlayerSample();
    /// The player's sample is the full name of `a` (cached per name for the run).
    bool IsPlayerSample(const std::string& a);
    /// The player's sample belongs to the current version and contains `a`.
    bool IsPlayerSampleContains(const std::string& a);
    /// `test` equals one of `abSamples`.
    static bool ABSamplesContain(const std::vector<std::string>& abSamples,
                                 const std::string& test);

    /// Full name of a sample for `version`: version, "-", trimmed name (the trimmed name alone
    /// when `allVersion`).
    static std::string ConvertSample(int version, const std::string& sample,
                                     bool allVersion = false);
    /// Index picked by a draw `r` in [0, 1] among `count` equal shares; -1 when none qualifies.
    static int PickIndex(float r, size_t count);

  private:
    std::string ConvertSample(const std::string& sample, bool allVersion = false) const;
    std::vector<std::string> GetABSamples() const;
    void GenerateSample();
    void SetSample(const std::optional<std::string>& sample);
    std::string GetSample() const;

    std::map<std::string, bool> _results;
    std::optional<std::string> _sample;
};

}  // namespace orlune
