// pj_synth: renders sound recipes to WAV files at build time.
//   pj_synth --out FILE.wav RECIPE     render one recipe
//   pj_synth --check RECIPE...         parse only (exit 1 on the first error)
//   pj_synth --stats RECIPE...         render and print length, peak, RMS and loop join figures
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "synth.h"

namespace {

// Prints the reason for a failure itself, so callers only have to act on the bool. The recipe is
// moved into out only after a successful parse.
bool Load(const std::string& path, synth::Recipe& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "pj_synth: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string error;
    auto r = synth::Parse(ss.str(), path, error);
    if (!r) {
        std::fprintf(stderr, "pj_synth: recipe %s\n", error.c_str());
        return false;
    }
    out = std::move(*r);
    // Parse never sets the name, so it is taken from the path here: sounds/door.txt becomes door,
    // the label that --stats prints.
    out.name = std::filesystem::path(path).stem().string();
    return true;
}

int Usage() {
    std::fputs("usage: pj_synth --out FILE.wav RECIPE | --check RECIPE... | --stats RECIPE...\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string mode = argv[1];
    if (mode == "--out") {
        if (argc != 4) return Usage();
        synth::Recipe r;
        if (!Load(argv[3], r)) return 1;
        auto pcm = synth::Render(r);
        std::filesystem::path out(argv[2]);
        if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
        // The bytes go to a sibling file first, so an existing output keeps its old content while
        // the new one is being written.
        std::string tmp = out.string() + ".tmp";
        {
            // The inner block ends the stream's life, which flushes and closes the temporary file
            // before the rename below touches it.
            std::ofstream f(tmp, std::ios::binary);
            std::string bytes = synth::EncodeWav(pcm, r.rate);
            f.write(bytes.data(), std::streamsize(bytes.size()));
            if (!f) {
                std::fprintf(stderr, "pj_synth: cannot write %s\n", tmp.c_str());
                return 1;
            }
        }
        std::filesystem::rename(tmp, out);
        return 0;
    }
    if (mode == "--check" || mode == "--stats") {
        int bad = 0;
        for (int i = 2; i < argc; ++i) {
            synth::Recipe r;
            // A recipe that fails is counted and skipped, so the remaining ones still get their
            // turn. The count only decides between exit codes 0 and 1.
            if (!Load(argv[i], r)) {
                ++bad;
                continue;
            }
            if (mode == "--stats") {
                auto st = synth::Measure(synth::Render(r), r.rate);
                // The join figure is printed for looped recipes only, because a one-shot sound is
                // faded to zero at both ends and has no join to judge.
                std::printf("%-28s %6.2f s  peak %6.1f dBFS  rms %6.1f dBFS%s\n", r.name.c_str(),
                            st.seconds, st.peakDb, st.rmsDb,
                            r.loop != synth::LoopMode::None
                                ? ("  join " + std::to_string(st.joinJump)).c_str()
                                : "");
            }
        }
        return bad ? 1 : 0;
    }
    return Usage();
}
