#pragma once
// A small deterministic synthesiser: text recipes of oscillator voices, note sequences and drum
// patterns, rendered to 16-bit mono PCM. The same recipe always renders the same samples.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace synth {

enum class Osc { Sine, Square, Saw, Triangle, Noise, Pulse };
enum class Sweep { Lin, Exp };
enum class FilterKind { None, Lowpass, Highpass, Bandpass };

struct Envelope {
    float attack = 0.005f, decay = 0.0f, sustain = 1.0f, release = 0.02f;
};

struct Filter {
    FilterKind kind = FilterKind::None;
    float from = 1000, to = 1000, q = 0.707f;
};

/// Settings shared by voices and sequences.
struct Timbre {
    Osc osc = Osc::Sine;
    float amp = 0.5f;
    Envelope env;
    Filter filter;
    float duty = 0.5f;
    float vibratoRate = 0, vibratoDepth = 0;  ///< Hz, relative frequency swing
    float tremoloRate = 0, tremoloDepth = 0;  ///< Hz, 0..1
    float detuneCents = 0;                    ///< adds a second oscillator this far above
    float sub = 0;                            ///< level of an added sine one octave below
};

struct Voice {
    Timbre timbre;
    float start = 0;
    float dur = -1;  ///< -1: to the end of the sound
    float freqFrom = 440, freqTo = 440;
    Sweep sweep = Sweep::Exp;
};

struct Note {
    std::vector<float> freqs;  ///< empty for a rest; several for a chord
    float beats = 1;
};

struct Sequence {
    Timbre timbre;
    float tempo = 120;
    float start = 0;
    float gate = 0.85f;  ///< fraction of each note's length that sounds before the release
    int repeat = 1;
    std::vector<Note> notes;
    float bendCents = 0;  ///< each note starts this far off its pitch and glides to it
};

struct DrumTrack {
    float tempo = 120;
    float start = 0;
    float step = 0.25f;  ///< beats per pattern character
    float amp = 0.6f;
    int repeat = 1;
    std::string kick, snare, hat;
};

enum class LoopMode { None, Crossfade, Fold };

struct Recipe {
    std::string name;
    int rate = 44100;
    float length = -1;  ///< seconds; -1: up to the last sound's end
    float peakDb = -9;
    LoopMode loop = LoopMode::None;
    float crossfade = 0.05f;
    uint32_t seed = 1;
    float tempo = 120;
    std::vector<Voice> voices;
    std::vector<Sequence> sequences;
    std::vector<DrumTrack> drums;
};

/// Parses a recipe; on failure returns nothing and sets `error` to "<file>:<line>: <why>".
std::optional<Recipe> Parse(const std::string& text, const std::string& file, std::string& error);
/// Renders to samples normalised to the recipe's peak (and looped as asked).
std::vector<int16_t> Render(const Recipe& r);
/// A mono 16-bit WAV file's bytes.
std::string EncodeWav(const std::vector<int16_t>& samples, int rate);

/// Level figures of rendered samples.
struct Stats {
    double seconds = 0, peakDb = -200, rmsDb = -200;
    double joinJump = 0;  ///< |last - first| over the largest sample step inside, for loops
};
Stats Measure(const std::vector<int16_t>& s, int rate);

/// Frequency of a note name ("A4", "C#5", "Eb3"), or nothing.
std::optional<float> NoteFrequency(const std::string& name);

}  // namespace synth
