/*
 * Assigns the player to an A/B sample and answers questions about it. The first call to
 * GetPlayerSample draws and stores a sample if none is stored, reads it back through the data
 * manager, and caches it in _sample for the rest of the run. The comparison methods build on that
 * cached name. Configuration comes from the hub, and without a hub the version falls back to 0 and
 * there are no samples to draw.
 */
#include "services/ab_testing/ab_testing_manager.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(ABTestingManager, BaseManager) {}

namespace {
std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(ws);
    // Blank text must leave here, since the search for the last character would find nothing
    // either.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}
const NovraConfig* Config() {
    NovraManager* hub = BaseManager::novraManager();
    return hub ? &hub->novraConfig : nullptr;
}
}  // namespace

void ABTestingManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
}

void ABTestingManager::Start() {
    const NovraConfig* c = Config();
    // Logging is not passive: GetPlayerSample assigns and stores a sample if the player has none
    // yet.
    if (c && c->ABDebugLog) engine::log::Info("[AB Testing] : {}", GetPlayerSample());
}

std::string ABTestingManager::ConvertSample(int version, const std::string& sample,
                                            bool allVersion) {
    // Version 2 with " boss " gives "2-boss", or "boss" for all versions.
    std::string name = Trim(sample);
    return allVersion ? name : std::to_string(version) + "-" + name;
}

std::string ABTestingManager::ConvertSample(const std::string& sample, bool allVersion) const {
    const NovraConfig* c = Config();
    return ConvertSample(c ? c->ABVersion : 0, sample, allVersion);
}

std::vector<std::string> ABTestingManager::GetABSamples() const {
    std::vector<std::string> out;
    const NovraConfig* c = Config();
    // Without configured samples "control" is left out too, so the list is empty and no draw takes
    // place between groups.
    if (!c || c->ABSamples.empty()) return out;
    out.push_back(ConvertSample("control"));
    for (const std::string& s : c->ABSamples)
        out.push_back(ConvertSample(s));
    return out;
}

int ABTestingManager::PickIndex(float r, size_t count) {
    if (count == 0) return -1;
    // With four samples each share is 0.25, so a draw of 0.6 passes over the bounds 0.25 and 0.5
    // and stops below 0.75, at index 2.
    const float share = 1.0f / static_cast<float>(count);
    for (size_t i = 0; i < count; ++i)
        if (r < share * static_cast<float>(i + 1)) return static_cast<int>(i);
    return -1;
}

void ABTestingManager::GenerateSample() {
    NovraDataManager* data = hubData();
    // A stored sample is kept even if the configured list has changed since, so the player does
    // not switch groups.
    if (!data || data->HasPlayerSample()) return;
    std::vector<std::string> samples = GetABSamples();
    const int i = PickIndex(engine::Random::Value(), samples.size());
    SetSample(i < 0 ? std::string() : samples[static_cast<size_t>(i)]);
}

void ABTestingManager::SetSample(const std::optional<std::string>& sample) {
    NovraDataManager* data = hubData();
    if (!data) return;
    // No value deletes the stored entry, whereas an empty string is written as a value.
    if (sample)
        data->SetPlayerSample(*sample);
    else
        data->DeletePlayerSample();
}

std::string ABTestingManager::GetSample() const {
    NovraDataManager* data = hubData();
    return data ? data->GetPlayerSample() : "";
}

std::string ABTestingManager::GetPlayerSample() {
    if (_sample) return *_sample;
    GenerateSample();
    _sample = GetSample();
    const NovraConfig* c = Config();
    // The forced sample replaces only the cached name; the stored assignment stays as drawn and is
    // used again once forcing is off.
    if (c && NovraManager::IsTestBuild() && !c->ABForcedSample.empty())
        _sample = ConvertSample(c->ABForcedSample);
    return *_sample;
}

bool ABTestingManager::IsPlayerSample(const std::string& a) {
    // Results can be cached because _sample does not change once it is set.
    auto it = _results.find(a);
    if (it == _results.end()) it = _results.emplace(a, GetPlayerSample() == ConvertSample(a)).first;
    return it->second;
}

bool ABTestingManager::IsPlayerSampleContains(const std::string& a) {
    const NovraConfig* c = Config();
    const std::string prefix = std::to_string(c ? c->ABVersion : 0) + "-";
    const std::string s = GetPlayerSample();
    // Searching backwards from position 0 tests for a prefix, and the dash keeps version 1 from
    // matching "11-boss".
    return s.rfind(prefix, 0) == 0 && s.find(a) != std::string::npos;
}

bool ABTestingManager::ABSamplesContain(const std::vector<std::string>& abSamples,
                                        const std::string& test) {
    return std::find(abSamples.begin(), abSamples.end(), test) != abSamples.end();
}

}  // namespace orlune
