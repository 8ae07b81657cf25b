// Runs a fuzz target without libFuzzer (any compiler): feeds it every corpus file, then, with
// --mutate SECONDS, randomly changed copies of them for that long. A crashing input is saved
// before the process dies so that it can join the corpus.
//
//   replay_<target> [--mutate SECONDS] [--seed N] [--artifacts DIR] FILE_OR_FOLDER...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
// Set when the compiler announces a sanitizer through these macros; main then registers
// SaveCurrent with the sanitizer runtime as well as with the signals.
#define PJ_HAVE_SANITIZER 1
#endif

// Defined by the fuzz target that is linked with this driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, because a target may leave it out: its address is then null, which main tests before
// calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {
namespace fs = std::filesystem;

// The input being run and where to save it: read by the crash handlers.
const std::string* g_input = nullptr;
// Borrowed, like g_input: whatever Run is given must stay alive until the target returns.
const char* g_name = "";
// A fixed array that main fills before it installs the handlers, so a handler can use the path
// without allocating memory.
char g_crashPath[4096] = "crash-input";

// Uses plain open, write and close, which POSIX allows inside a signal handler; streams or
// allocation could hang if the crash happened while the heap was locked. A null g_input means that
// no input is running or that it was already saved.
void SaveCurrent() {
    if (!g_input) return;
    int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        const char* p = g_input->data();
        size_t left = g_input->size();
        // write may take fewer bytes than asked. With 10 bytes left and 4 taken, p moves on by 4
        // and the loop goes round again for the other 6. An error or a zero result ends it.
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::close(fd);
    }
    const char* parts[] = {"replay: input ", g_name, " crashed; saved as ", g_crashPath, "\n"};
    for (const char* s : parts)
        if (::write(2, s, std::strlen(s)) < 0) break;
}

void OnSignal(int sig) {
    SaveCurrent();
    // Cleared after saving, so that a later call of SaveCurrent in the same dying process returns
    // at once.
    g_input = nullptr;
    // The default action must be back before the signal is raised again: the process then dies
    // from the original signal and its parent sees that status. With this handler still set, the
    // signal would come straight back here.
    signal(sig, SIG_DFL);
    raise(sig);
}

// A file that can't be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are on disk.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tokens that the JSON and SQL readers treat specially.
const std::vector<std::string> kTokens = {"{",
                                          "}",
                                          "[",
                                          "]",
                                          "\"",
                                          ":",
                                          ",",
                                          "null",
                                          "true",
                                          "false",
                                          "0",
                                          "-1",
                                          "1e309",
                                          "-1e309",
                                          "1e38",
                                          "3.5e38",
                                          "9223372036854775807",
                                          "18446744073709551615",
                                          "-9223372036854775808",
                                          "2147483648",
                                          "4294967296",
                                          "1e19",
                                          "\"\\u0000\"",
                                          "\"\\ud800\"",
                                          "\"#\"",
                                          "\"@\"",
                                          "\xff",
                                          "\xc3\x28",
                                          "\"template\"",
                                          "\"components\"",
                                          "\"children\"",
                                          "\"overrides\"",
                                          "\"type\"",
                                          "\"roots\"",
                                          "\"session\"",
                                          "\"games\"",
                                          "\"events\"",
                                          "\"key\"",
                                          "[[[[[[[[",
                                          "]]]]]]]]"};

// Makes changed inputs from one random generator. The same build, seed and corpus order give the
// same sequence of inputs, so a new random draw anywhere in here changes what an old seed
// produces.
class Mutator {
  public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    // Works on a copy and applies one to six changes, each on the result of the one before. The
    // corpus must not be empty, since the splice indexes it without a check; main returns early
    // when there are no files.
    std::string Mutate(const std::string& base, const std::vector<std::string>& corpus) {
        std::string s = base;
        int rounds = 1 + Below(6);
        for (int r = 0; r < rounds; ++r) {
            switch (Below(8)) {
                case 0:  // flip a bit
                    // The mask has a single bit set: drawing 1 gives 1 << 1 = 2, which turns 'A'
                    // (0x41) into 'C' (0x43). The empty test matters because Pos would give 0, the
                    // terminator, which must not be changed.
                    if (!s.empty()) s[Pos(s)] ^= static_cast<char>(1 << Below(8));
                    break;
                case 1:  // a random byte
                    if (!s.empty()) s[Pos(s)] = static_cast<char>(Below(256));
                    break;
                case 2:  // insert random bytes
                    // This overload takes a count and one character, so it inserts a single random
                    // byte repeated one to eight times.
                    s.insert(s.begin() + static_cast<long>(PosEnd(s)), 1 + Below(8),
                             static_cast<char>(Below(256)));
                    break;
                case 3:  // erase a range
                    if (!s.empty()) {
                        size_t at = Pos(s);
                        // Removes at most 64 bytes and never past the end: with 10 bytes and at =
                        // 7, min(3, 64) gives a length of 1 to 3.
                        s.erase(at,
                                1 + Below(static_cast<int>(std::min<size_t>(s.size() - at, 64))));
                    }
                    break;
                case 4:  // duplicate a range
                    if (!s.empty()) {
                        size_t at = Pos(s);
                        size_t n = 1 + Below(static_cast<int>(std::min<size_t>(s.size() - at, 64)));
                        // substr makes a separate copy first, so the insertion can't disturb the
                        // bytes being duplicated.
                        s.insert(PosEnd(s), s.substr(at, n));
                    }
                    break;
                case 5:
                case 6:  // a token
                    // Two of the eight cases lead here, so a token is drawn twice as often as any
                    // other change.
                    s.insert(PosEnd(s), kTokens[Below(static_cast<int>(kTokens.size()))]);
                    break;
                default: {  // splice with another input
                    const std::string& o = corpus[Below(static_cast<int>(corpus.size()))];
                    if (o.empty()) break;
                    size_t cut = PosEnd(s);
                    size_t from = Below(static_cast<int>(o.size()));
                    // Keeps the first cut bytes and appends the tail of the other input: "abcd"
                    // with cut 2 and "wxyz" with from 3 give "abz". As from is below o.size(), at
                    // least one byte is taken over.
                    s = s.substr(0, cut) + o.substr(from);
                }
            }
        }
        // Splices and insertions can grow the input, so the limit is applied once after all
        // rounds. It binds mutated inputs only; corpus files are replayed at full length.
        if (s.size() > kMaxSize) s.resize(kMaxSize);
        return s;
    }

  private:
    static constexpr size_t kMaxSize = 1 << 16;
    // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing a number, which also
    // avoids a remainder by zero.
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    // An index of an existing byte; callers check first that the string isn't empty.
    size_t Pos(const std::string& s) {
        return static_cast<size_t>(Below(static_cast<int>(s.size())));
    }
    // An insertion point, which may also be the end: a string of 3 bytes gives 0 to 3, and an
    // empty one gives 0.
    size_t PosEnd(const std::string& s) {
        return static_cast<size_t>(Below(static_cast<int>(s.size()) + 1));
    }
    std::mt19937_64 rng_;
};

// g_input is set only around the target call, so a crash elsewhere in the driver saves nothing.
void Run(const std::string& input, const char* name) {
    g_input = &input;
    g_name = name;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    g_input = nullptr;
}

}  // namespace

// Returns 2 for bad arguments or no input and 0 once everything has run; a crashing input ends the
// process before that.
int main(int argc, char** argv) {
    double seconds = 0;
    uint64_t seed = 1;
    std::string artifacts = ".";
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails this test and falls through to the path
        // checks below.
        if (a == "--mutate" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--artifacts" && i + 1 < argc) {
            artifacts = argv[++i];
        } else if (fs::is_directory(a)) {
            for (const auto& e : fs::recursive_directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(a)) {
            files.emplace_back(a);
        } else {
            std::fprintf(stderr, "replay: no such file or folder: %s\n", a.c_str());
            return 2;
        }
    }
    // Folder iteration has no fixed order; sorting makes replays, and mutation from a given seed,
    // repeatable.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input given\n");
        return 2;
    }
    // The process id keeps parallel runs of one target from overwriting each other's file, as in
    // "./crash-replay_x-123".
    std::snprintf(g_crashPath, sizeof g_crashPath, "%s/crash-%s-%d", artifacts.c_str(),
                  fs::path(argv[0]).filename().c_str(), static_cast<int>(getpid()));
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        signal(sig, OnSignal);
#ifdef PJ_HAVE_SANITIZER
    // A sanitizer may end the process after its report without raising one of the signals above;
    // this callback covers that way out.
    __sanitizer_set_death_callback(SaveCurrent);
#endif
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    // Everything is read up front: the mutation loop needs the whole corpus, and the names must
    // outlive the pointers handed to Run.
    std::vector<std::string> corpus;
    std::vector<std::string> names;
    for (const fs::path& f : files) {
        corpus.push_back(ReadAll(f));
        names.push_back(f.string());
    }
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < corpus.size(); ++i)
        Run(corpus[i], names[i].c_str());
    double replay = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("replayed %zu inputs in %.2f s\n", corpus.size(), replay);

    if (seconds > 0) {
        Mutator m(seed);
        size_t runs = 0;
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::duration<double>(seconds);
        // The clock is read between runs only, so one slow input can overrun the limit.
        while (std::chrono::steady_clock::now() < end) {
            // Bases are taken in turn: with 3 files, run 4 starts from corpus[1].
            std::string in = m.Mutate(corpus[runs % corpus.size()], corpus);
            Run(in, "(mutated)");
            ++runs;
        }
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("ran %zu mutated inputs in %.1f s (%.0f/s, seed %llu)\n", runs, took,
                    took > 0 ? static_cast<double>(runs) / took : 0.0,
                    static_cast<unsigned long long>(seed));
    }
    return 0;
}
