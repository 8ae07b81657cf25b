#pragma once
// Typed key-value store over the platform preference store. Every key is decorated:
// storage key = prefix + key + version, so a new version starts a fresh set of keys.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/reflect/json_text.h"

namespace popjoust {

class ADataManager : public NovraBehaviour {
  public:
    ADataManager(std::string prefix, int version) : _version(version), _prefix(std::move(prefix)) {}

    std::string GetKey(const std::string& key) const {
        return _prefix + key + std::to_string(_version);
    }
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    /// Erases the whole preference store (every prefix) when `forceDeletion`; otherwise nothing.
    void DeleteAll(bool forceDeletion);
    /// Writes everything to persistent storage now.
    void ForceSave();

    int GetInt(const std::string& key, int defaultValue) const;
    /// A count or index kept by the game, read back within [lo, hi] whatever was stored: an
    /// integer out of range is clamped, a float rounded down, a numeric string read; anything
    /// else gives `defaultValue`. A stored value that needed this is logged once.
    int GetCount(const std::string& key, int defaultValue, int lo, int hi) const;
    /// Adds one to a count, stopping at the largest int instead of wrapping.
    void IncrementCount(const std::string& key);
    void SetInt(const std::string& key, int value);
    float GetFloat(const std::string& key, float defaultValue) const;
    void SetFloat(const std::string& key, float value);
    std::string GetString(const std::string& key, const std::string& value) const;
    void SetString(const std::string& key, const std::string& value);
    /// True only when the stored integer is exactly 1.
    bool GetBool(const std::string& key, bool defaultValue) const;
    /// A consent: given while nothing is stored; once something is, only the integer 1 is a
    /// yes, and anything else ('0', 0.0, 'false', damage) is a refusal.
    bool GetConsent(const std::string& key) const { return !HasKey(key) || GetInt(key, 0) == 1; }
    void SetBool(const std::string& key, bool value);

    /// Reads the string under the key as JSON into a T (default text `value`); T() when it does not
    /// parse.
    template <class T>
    T GetObject(const std::string& key, const std::string& value) const {
        std::string error;
        auto j = engine::json::ParseOrDiscarded(GetString(key, value), error);
        if (j.is_discarded()) return T();
        try {
            return j.template get<T>();
        } catch (const nlohmann::json::exception&) {
            return T();
        }
    }
    template <class T>
    void SetObject(const std::string& key, const T& value) {
        SetString(key, engine::json::Dump(nlohmann::json(value)));
    }
    template <class T>
    std::vector<T> GetArray(const std::string& key, const std::string& value) const {
        return GetObject<std::vector<T>>(key, value);
    }
    template <class T>
    void SetArray(const std::string& key, const std::vector<T>& value) {
        SetObject(key, value);
    }

  protected:
    int _version = 1;
    std::string _prefix;
};

}  // namespace popjoust
