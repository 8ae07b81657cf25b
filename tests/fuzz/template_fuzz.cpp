// Template and scene loader: the first file of the input is "Main" (a scene when it has
// "roots", else a template), the others "T1", "T2"... which it may include as templates.
// Fuzz components carry a field of every kind the loader reads.
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"

namespace {

// The values leave gaps, so a value differs from its position in the list: Angry is second but has
// the value 4.
enum class Mood { Calm = 1, Angry = 4, Sleepy = 9 };
// Used both as a single field and as a list element, and it holds a list itself, which gives the
// loader lists inside lists.
struct Entry {
    float weight = 1.0f;
    int count = 0;
    std::string label;
    std::vector<glm::vec2> points;
};

// Exists as a target for FuzzProbe::part, a reference to a component and not to an object.
class FuzzPart : public engine::Component {
  public:
    int hp = 0;
};

// Has to be registered field by field below: a member added here alone gets no name in the
// registry. Awake and Start both call Touch, so the references are read at two points of the
// component's life.
class FuzzProbe : public engine::Component {
  public:
    void Awake() override { Touch(); }
    void Start() override { Touch(); }
    // Reads through every reference: one left dangling by the loader shows up here.
    void Touch() {
        size_t n = 0;
        if (node) n += node->name.size();
        // A negative hp wraps to a large unsigned value, which is well defined, as is overflow of
        // the sum.
        if (part) n += static_cast<size_t>(part->hp);
        for (const auto& o : nodes)
            if (o) n += o->name.size();
        sink_ = n;
    }

    int count = 0;
    int64_t big = 0;
    unsigned small = 0;
    float ratio = 0;
    double precise = 0;
    bool flag = false;
    std::string label;
    glm::vec2 v2{0.0f};
    glm::vec3 v3{0.0f};
    glm::vec4 tint{1.0f};
    Mood mood = Mood::Calm;
    engine::Ref<engine::SceneObject> node;
    engine::Ref<FuzzPart> part;
    std::vector<engine::Ref<engine::SceneObject>> nodes;
    std::vector<int> steps;
    Entry entry;
    std::vector<Entry> table;
    std::shared_ptr<engine::TemplateAsset> prefab;
    std::shared_ptr<engine::TextAsset> text;

  private:
    // Volatile, so the compiler must perform the store and can't drop the reads in Touch as
    // useless.
    volatile size_t sink_ = 0;
};

PJ_REGISTER_ENUM(Mood, {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}, {"Sleepy", Mood::Sleepy}});
PJ_REGISTER(Entry, void) {
    t.Field("weight", &Entry::weight)
        .Field("count", &Entry::count)
        .Field("label", &Entry::label)
        .Field("points", &Entry::points);
}
PJ_REGISTER(FuzzPart, void) {
    t.Field("hp", &FuzzPart::hp);
}
PJ_REGISTER(FuzzProbe, void) {
    t.Field("count", &FuzzProbe::count)
        .Field("big", &FuzzProbe::big)
        .Field("small", &FuzzProbe::small)
        .Field("ratio", &FuzzProbe::ratio)
        .Field("precise", &FuzzProbe::precise)
        .Field("flag", &FuzzProbe::flag)
        .Field("label", &FuzzProbe::label)
        .Field("v2", &FuzzProbe::v2)
        .Field("v3", &FuzzProbe::v3)
        .Field("tint", &FuzzProbe::tint)
        .Field("mood", &FuzzProbe::mood)
        .Field("node", &FuzzProbe::node)
        .Field("part", &FuzzProbe::part)
        .Field("nodes", &FuzzProbe::nodes)
        .Field("steps", &FuzzProbe::steps)
        .Field("entry", &FuzzProbe::entry)
        .Field("table", &FuzzProbe::table)
        .Field("prefab", &FuzzProbe::prefab)
        .Field("text", &FuzzProbe::text);
}

// Stays empty until LLVMFuzzerInitialize has run; the entry point below uses that as its test.
std::string g_root;

}  // namespace

// The last argument 0 of setenv keeps a value that the environment already has, so a driver can
// still be chosen from outside.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    pj_fuzz::QuietLogs();
    g_root = pj_fuzz::ScratchDir("template");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Covers a driver that never calls the initializer.
    if (g_root.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    namespace fs = std::filesystem;
    std::error_code ec;
    // Clears the files of the previous input. Otherwise, after an input with T1 and T2, one with
    // only Main could still include them.
    fs::remove_all(g_root, ec);
    fs::create_directories(g_root);
    // The input has no terminator, so the view carries its size. At least one part must come back,
    // because files[0] is read below.
    auto files = pj_fuzz::SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size));
    // A handful of files is plenty to nest templates; more only slows each run.
    if (files.size() > 8) files.resize(8);
    // Three parts become Main.json, T1.json and T2.json.
    for (size_t i = 0; i < files.size(); ++i)
        pj_fuzz::WriteFile(
            fs::path(g_root) / (i == 0 ? "Main.json" : "T" + std::to_string(i) + ".json"),
            files[i]);
    engine::AssetDb& db = engine::AssetDb::Get();
    db.SetRoot(g_root);
    {
        // The inner block ends the scene and drops the asset pointer before the cache is cleared.
        engine::Scene scene;
        auto main = db.Load<engine::TemplateAsset>("Main");
        PJ_FUZZ_CHECK(main != nullptr, "the written file loads");
        // Checked in one direction only: text that is too deep must report an error, but an error
        // may have other causes.
        PJ_FUZZ_CHECK(!engine::json::TooDeep(files[0]) || !main->error.empty(),
                      "nesting past the bound is refused at parse");
        if (main->root.contains("roots")) {
            // Loading may fail only when "roots" isn't an array; with an array, failure counts as
            // a finding.
            const bool loaded = engine::LoadScene(scene, "Main");
            PJ_FUZZ_CHECK(loaded || !main->root["roots"].is_array(),
                          "a scene file with roots loads");
        } else
            engine::Instantiate(*main);
        for (int i = 0; i < 2; ++i)
            scene.Frame(1.0 / 60.0);
        // A loaded scene replaced by another, as moving between levels does.
        if (files.size() > 1) {
            // The result is ignored, since T1 may be a plain template or broken text; the frame
            // after it must still run.
            engine::LoadScene(scene, "T1");
            scene.Frame(1.0 / 60.0);
        }
    }
    // The next input uses the names Main and T1 again, so nothing cached under them may remain.
    db.ClearCache();
    return 0;
}
