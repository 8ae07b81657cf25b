#pragma once
// Preference store (interface). The SQLite-backed store replaces this in-memory stand-in.
#include <map>
#include <string>
#include <variant>

namespace engine {

class Scene;

class Prefs {
  public:
    static Prefs& Get();
    bool Open(const std::string& dir);
    int GetInt(const std::string& key, int def) const;
    void SetInt(const std::string& key, int v);
    float GetFloat(const std::string& key, float def) const;
    void SetFloat(const std::string& key, float v);
    std::string GetString(const std::string& key, const std::string& def) const;
    void SetString(const std::string& key, const std::string& v);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    void Save();
    void InstallFrameCommit(Scene& scene);
    std::string DumpJson() const;

  private:
    std::map<std::string, std::variant<int, float, std::string>> values_;
};

}  // namespace engine
