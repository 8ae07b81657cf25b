/*
 * Turns recipe text into 16-bit mono samples, wraps samples as WAV bytes and measures their
 * levels. Parse reads the text line by line into a Recipe, and Render then works from that
 * structure alone. Rendering adds tones and drum hits into one growing buffer of doubles, then
 * removes the offset, shapes the loop or the ends, and scales to the requested peak last. One
 * random generator, seeded from the recipe, runs through the whole render, so the order in which
 * events are rendered decides which noise each one gets.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace synth {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- parsing -------------------------------------------------------------------------

struct Parser {
    const std::string& file;
    int line = 0;
    std::string error;

    // Returns false in every case, so a check can end in return Fail(...) and be chained with &&.
    // Only the first message is kept, because later ones would usually be consequences of it.
    bool Fail(const std::string& why) {
        if (error.empty()) error = file + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    // The whole token has to be consumed: strtod stops at the x in 12x, *end is then not the
    // terminator, and the token is refused. Infinities and NaN are refused too.
    bool Num(const std::string& s, float& out) {
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end || !std::isfinite(v)) return Fail("'" + s + "' is not a number");
        out = float(v);
        return true;
    }
    // Goes through Num, so the test is on the value and not the spelling: 3.0 is accepted as 3,
    // while 3.5 fails.
    bool Int(const std::string& s, int& out) {
        float f = 0.0f;
        if (!Num(s, f)) return false;
        if (f != std::floor(f)) return Fail("'" + s + "' is not a whole number");
        out = int(f);
        return true;
    }
    // w[0] is the directive itself, so w must not be empty and only the words after it count. With
    // adsr 0.01 0.1 0.5 there are 3 values where lo and hi are both 4, which gives "'adsr' takes 4
    // values, got 3".
    bool Args(const std::vector<std::string>& w, size_t lo, size_t hi) {
        size_t n = w.size() - 1;
        if (n < lo || n > hi)
            return Fail(
                "'" + w[0] + "' takes " +
                (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                " values, got " + std::to_string(n));
        return true;
    }
    bool Positive(float v, const std::string& what) {
        return v > 0 ? true : Fail(what + " must be above 0");
    }
};

bool ParseOsc(Parser& p, const std::string& s, Osc& out) {
    static const std::pair<const char*, Osc> names[] = {
        {"sine", Osc::Sine},         {"square", Osc::Square}, {"saw", Osc::Saw},
        {"triangle", Osc::Triangle}, {"noise", Osc::Noise},   {"pulse", Osc::Pulse}};
    for (auto& [n, o] : names)
        if (s == n) {
            out = o;
            return true;
        }
    return p.Fail("unknown oscillator '" + s + "'");
}

// Takes a cutoff, an optional end cutoff and an optional q. The caller passes only the three
// filter words, so the last branch can stand for bandpass without a test.
bool ParseFilter(Parser& p, const std::vector<std::string>& w, Filter& f) {
    if (!p.Args(w, 1, 3)) return false;
    f.kind = w[0] == "lowpass"    ? FilterKind::Lowpass
             : w[0] == "highpass" ? FilterKind::Highpass
                                  : FilterKind::Bandpass;
    if (!p.Num(w[1], f.from)) return false;
    // With a single cutoff the sweep starts and ends at the same value, which keeps the filter
    // still. Without this line the default end of 1000 Hz would turn lowpass 300 into a sweep.
    f.to = f.from;
    if (w.size() > 2 && !p.Num(w[2], f.to)) return false;
    if (w.size() > 3 && !p.Num(w[3], f.q)) return false;
    return p.Positive(f.from, "cutoff") && p.Positive(f.to, "cutoff") && p.Positive(f.q, "q");
}

// Directives every voice kind shares; returns true when `w` was one of them.
bool TimbreDirective(Parser& p, const std::vector<std::string>& w, Timbre& t, bool& handled) {
    // Two results are reported: handled says whether the word belongs to the shared set, the
    // return value whether its arguments were good. An unknown word returns true with handled
    // false, so that the caller can try its own settings before raising an error.
    handled = true;
    const std::string& k = w[0];
    if (k == "amp") return p.Args(w, 1, 1) && p.Num(w[1], t.amp);
    if (k == "adsr")
        return p.Args(w, 4, 4) && p.Num(w[1], t.env.attack) && p.Num(w[2], t.env.decay) &&
               p.Num(w[3], t.env.sustain) && p.Num(w[4], t.env.release);
    if (k == "lowpass" || k == "highpass" || k == "bandpass") return ParseFilter(p, w, t.filter);
    if (k == "duty") return p.Args(w, 1, 1) && p.Num(w[1], t.duty);
    if (k == "vibrato")
        return p.Args(w, 2, 2) && p.Num(w[1], t.vibratoRate) && p.Num(w[2], t.vibratoDepth);
    if (k == "tremolo")
        return p.Args(w, 2, 2) && p.Num(w[1], t.tremoloRate) && p.Num(w[2], t.tremoloDepth);
    if (k == "detune") return p.Args(w, 1, 1) && p.Num(w[1], t.detuneCents);
    if (k == "sub") return p.Args(w, 1, 1) && p.Num(w[1], t.sub);
    handled = false;
    return true;
}

// The note name is tried first and a plain number second. The two can't be confused, since a note
// must begin with a letter from A to G: A4 and 440 both give 440 Hz.
bool ParseFreq(Parser& p, const std::string& s, float& out) {
    if (auto f = NoteFrequency(s)) {
        out = *f;
        return true;
    }
    return p.Num(s, out) && p.Positive(out, "frequency");
}

// Appends to the list it is given, so several notes lines in one block play one after another.
bool ParseNotes(Parser& p, const std::vector<std::string>& w, std::vector<Note>& out) {
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "|") continue;  // bar line, for the reader
        Note n;
        std::string tok = w[i];
        auto colon = tok.find(':');
        // The length after the colon belongs to the whole token, chord included: C4+E4:2 is two
        // notes sounding together for 2 beats. It is cut off before the names are read, and
        // without it the note keeps its default of 1 beat.
        if (colon != std::string::npos) {
            if (!p.Num(tok.substr(colon + 1), n.beats) || !p.Positive(n.beats, "note length"))
                return false;
            tok = tok.substr(0, colon);
        }
        // A rest is stored as a note with no frequencies, so Render still advances the time by its
        // length.
        if (tok != "R" && tok != "r") {
            std::stringstream ss(tok);
            std::string part;
            while (std::getline(ss, part, '+')) {
                auto f = NoteFrequency(part);
                if (!f) return p.Fail("'" + part + "' is not a note (like C4, F#3, Bb5 or R)");
                n.freqs.push_back(*f);
            }
        }
        out.push_back(std::move(n));
    }
    return true;
}

// ---- rendering -----------------------------------------------------------------------

struct Rng {
    // Must not be zero: xorshift maps zero to itself and every sample would then be -1. Parse
    // guarantees this by setting the lowest bit of the seed.
    uint32_t s;
    float Next() {  // xorshift32, uniform in [-1, 1]
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(s) / 2147483648.0f - 1.0f;
    }
};

// Band-limited step correction for saw and square edges.
double PolyBlep(double t, double dt) {
    // Just after a step, t becomes the fraction of a sample since the edge and the correction
    // rises from -1 to 0. The branch below mirrors this over the last sample before the wrap, from
    // 0 to 1. Outside those two samples the waveform is left alone.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double OscSample(Osc o, double phase, double dt, float duty, Rng& rng) {
    switch (o) {
        case Osc::Sine:
            return std::sin(2 * kPi * phase);
        case Osc::Saw:
            // The raw saw drops from 1 to -1 where the phase wraps. At phase 0 the correction is
            // -1, so the result is -1 + 1 = 0, the middle of the drop.
            return 2 * phase - 1 - PolyBlep(phase, dt);
        case Osc::Square:
        case Osc::Pulse: {
            // The limits keep both parts of the pulse present; a duty of 0 or 1 would otherwise
            // leave a constant level and no tone.
            double d = o == Osc::Square ? 0.5 : std::clamp(double(duty), 0.05, 0.95);
            double v = phase < d ? 1.0 : -1.0;
            v += PolyBlep(phase, dt);
            // The falling edge sits at phase d, so the phase is shifted to make that edge look
            // like a wrap. With d = 0.25, phase 0.25 becomes fmod(1.0, 1.0) = 0. The sign is
            // opposite to the line above because this edge goes down.
            v -= PolyBlep(std::fmod(phase + 1.0 - d, 1.0), dt);
            return v;
        }
        case Osc::Triangle:
            return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        case Osc::Noise:
            return rng.Next();
    }
    return 0;
}

// Topology-preserving state-variable filter (stable under fast cutoff sweeps).
struct Svf {
    // The two integrator memories carry over from sample to sample, so each tone or drum hit needs
    // its own filter, fed in time order.
    double ic1 = 0, ic2 = 0;
    double Step(double x, double cutoff, double q, FilterKind k, int rate) {
        // tan grows without bound as the cutoff nears half the sample rate, so it is held below
        // that point: at 44100 Hz the ceiling is 19845 Hz.
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        double g = std::tan(kPi * cutoff / rate);
        double kk = 1.0 / q;
        // Solves the feedback loop for the current sample directly instead of using the previous
        // output, which is what allows the cutoff to change on every call.
        double a1 = 1.0 / (1.0 + g * (g + kk));
        double v3 = x - ic2;
        double v1 = a1 * ic1 + g * a1 * v3;
        double v2 = ic2 + g * v1;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (k) {
            case FilterKind::Lowpass:
                return v2;
            case FilterKind::Highpass:
                return x - kk * v1 - v2;
            case FilterKind::Bandpass:
                // The band output is not normalised: at the cutoff its gain equals q, so a higher
                // q is louder as well as narrower.
                return v1;
            case FilterKind::None:
                break;
        }
        return x;
    }
};

double Lerp(double a, double b, double u, Sweep s) {
    // Exponential steps are equal ratios, which the ear hears as an even glide: from 100 to 400
    // the halfway point is 200, against 250 for a linear sweep. A ratio needs both ends above
    // zero, so other values fall through to the linear form.
    if (s == Sweep::Exp && a > 0 && b > 0) return a * std::pow(b / a, u);
    return a + (b - a) * u;
}

// Attack, decay and sustain are a function of time alone, and the release scales the level that
// was reached at the gate. A note let go during its attack therefore fades from where it was,
// without a jump to the sustain level.
double EnvAt(const Envelope& e, double t, double gate) {
    auto held = [&](double x) {
        if (x < e.attack) return e.attack > 0 ? x / e.attack : 1.0;
        x -= e.attack;
        if (x < e.decay) return 1.0 - (1.0 - e.sustain) * (x / e.decay);
        return double(e.sustain);
    };
    if (t <= gate) return held(t);
    if (e.release <= 0) return 0.0;
    double u = (t - gate) / e.release;
    if (u >= 1) return 0.0;
    // The squared fall drops quickly and then eases into zero: halfway through the release a
    // quarter of the held level is left.
    return held(gate) * (1 - u) * (1 - u);
}

// One sounding event: a timbre at a frequency (swept) between start and start + length.
void RenderTone(std::vector<double>& out, int rate, const Timbre& tb, double start, double gate,
                double total, double f0, double f1, Sweep sweep, Rng& rng) {
    size_t first = size_t(std::max(0.0, start) * rate);
    size_t count = size_t(total * rate);
    // The buffer only ever grows here. Tones may overlap or run past the recipe's length, and
    // Render decides later what happens to the excess.
    if (first + count > out.size()) out.resize(first + count, 0.0);
    // Phases, in cycles from 0 to 1, of the main oscillator, the detuned copy and the sub sine.
    double ph[3] = {0, 0, 0};
    Svf filt;
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / rate;
        double u = total > 0 ? t / total : 0;
        double f = Lerp(f0, f1, u, sweep);
        // The depth is relative to the pitch: 0.01 on 440 Hz swings between 435.6 and 444.4 Hz. It
        // is applied before dt is taken, so the detuned copy and the sub follow it as well.
        if (tb.vibratoRate > 0) f *= 1 + tb.vibratoDepth * std::sin(2 * kPi * tb.vibratoRate * t);
        double dt = f / rate;
        double v = OscSample(tb.osc, ph[0], dt, tb.duty, rng);
        if (tb.detuneCents != 0) {
            // 1200 cents make an octave. The average of the two oscillators keeps the sum within
            // the range of one, and their slight difference in pitch gives the beating.
            double f2 = f * std::pow(2.0, tb.detuneCents / 1200.0);
            v = 0.5 * (v + OscSample(tb.osc, ph[1], f2 / rate, tb.duty, rng));
            ph[1] = std::fmod(ph[1] + f2 / rate, 1.0);
        }
        if (tb.sub > 0) {
            // Added at its own level after the detune mix and before the filter. Its phase moves
            // by half of dt, which places it one octave below.
            v += tb.sub * std::sin(2 * kPi * ph[2]);
            ph[2] = std::fmod(ph[2] + 0.5 * dt, 1.0);
        }
        // The phase is accumulated rather than computed as frequency times time, so a sweep or
        // vibrato bends the pitch without breaking the waveform.
        ph[0] = std::fmod(ph[0] + dt, 1.0);
        if (tb.filter.kind != FilterKind::None)
            v = filt.Step(v, Lerp(tb.filter.from, tb.filter.to, u, Sweep::Exp), tb.filter.q,
                          tb.filter.kind, rate);
        double a = tb.amp * EnvAt(tb.env, t, gate);
        if (tb.tremoloRate > 0)
            a *= 1 - tb.tremoloDepth * 0.5 * (1 + std::sin(2 * kPi * tb.tremoloRate * t));
        out[first + i] += v * a;
    }
}

// The three drums have fixed recipes and lengths, and any kind other than k or s is rendered as
// the hat.
void RenderDrumHit(std::vector<double>& out, int rate, char kind, double start, double amp,
                   Rng& rng) {
    size_t first = size_t(start * rate);
    double len = kind == 'k' ? 0.35 : kind == 's' ? 0.22 : 0.06;
    size_t count = size_t(len * rate);
    if (first + count > out.size()) out.resize(first + count, 0.0);
    double ph = 0;
    Svf f;
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / rate;
        double v = 0;
        if (kind == 'k') {
            // The pitch starts at 160 Hz and falls towards 45 Hz; after 0.03 s it is at about 87
            // Hz.
            double fr = 45 + 115 * std::exp(-t / 0.03);
            ph = std::fmod(ph + fr / rate, 1.0);
            v = std::sin(2 * kPi * ph) * std::exp(-t / 0.11);
        } else if (kind == 's') {
            ph = std::fmod(ph + 190.0 / rate, 1.0);
            // The snare is band-passed noise over a 190 Hz sine, both under the same decay. It
            // draws one random number per sample, so adding a snare changes the noise of every
            // later event.
            double n = f.Step(rng.Next(), 2200, 0.8, FilterKind::Bandpass, rate);
            v = (0.9 * n + 0.35 * std::sin(2 * kPi * ph)) * std::exp(-t / 0.06);
        } else {
            v = 0.6 * f.Step(rng.Next(), 7500, 0.7, FilterKind::Highpass, rate) *
                std::exp(-t / 0.015);
        }
        // A 2 ms fade at the end keeps the cut silent.
        double tail = std::min(1.0, double(count - i) / (0.002 * rate));
        out[first + i] += amp * v * tail;
    }
}

}  // namespace

// Semitones are counted from C within an octave, and the accidental may step outside it: Cb4 is -1
// + 60 = 59, the same pitch as B3.
std::optional<float> NoteFrequency(const std::string& n) {
    if (n.size() < 2) return std::nullopt;
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char l = char(std::toupper(static_cast<unsigned char>(n[0])));
    if (l < 'A' || l > 'G') return std::nullopt;
    int semis = base[l - 'A'];
    size_t i = 1;
    if (n[i] == '#')
        ++semis, ++i;
    else if (n[i] == 'b')
        --semis, ++i;
    // A letter with an accidental alone is not a note; an octave number has to follow, with an
    // optional minus sign.
    if (i >= n.size()) return std::nullopt;
    int octave = 0;
    bool neg = n[i] == '-';
    if (neg) ++i;
    if (i >= n.size()) return std::nullopt;
    for (; i < n.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(n[i]))) return std::nullopt;
        octave = octave * 10 + (n[i] - '0');
    }
    if (neg) octave = -octave;
    // Octave 4 puts C at 60, so A4 is (4 + 1) * 12 + 9 = 69, the reference that the next line maps
    // to 440 Hz.
    int midi = (octave + 1) * 12 + semis;
    return float(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

// The variable block remembers which kind of block is open. A voice, seq or drums line appends an
// entry, and the directives after it write to the last entry of that list. Nothing leads back to
// Global, so global settings have to come before the first block. The first bad line ends the
// parse.
std::optional<Recipe> Parse(const std::string& text, const std::string& file, std::string& error) {
    Parser p{file, 0, {}};
    Recipe r;
    enum class Block { Global, Voice, Seq, Drums } block = Block::Global;
    std::stringstream in(text);
    std::string raw;
    auto fail = [&]() -> std::optional<Recipe> {
        error = p.error;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++p.line;
        if (auto h = raw.find('#'); h != std::string::npos) raw.resize(h);
        std::stringstream ls(raw);
        std::vector<std::string> w;
        for (std::string tok; ls >> tok;)
            w.push_back(tok);
        if (w.empty()) continue;
        const std::string& k = w[0];
        bool ok = true;
        if (k == "voice" || k == "seq") {
            Timbre t;
            ok = p.Args(w, 1, 1) && ParseOsc(p, w[1], t.osc);
            if (k == "voice") {
                r.voices.push_back({});
                r.voices.back().timbre = t;
                block = Block::Voice;
            } else {
                r.sequences.push_back({});
                r.sequences.back().timbre = t;
                // The tempo is copied as the block opens, so a tempo line inside the block changes
                // this sequence and no other.
                r.sequences.back().tempo = r.tempo;
                block = Block::Seq;
            }
        } else if (k == "drums") {
            ok = p.Args(w, 0, 0);
            r.drums.push_back({});
            r.drums.back().tempo = r.tempo;
            block = Block::Drums;
        } else if (block == Block::Global) {
            if (k == "length")
                ok = p.Args(w, 1, 1) && p.Num(w[1], r.length) && p.Positive(r.length, "length");
            else if (k == "peak") {
                ok = p.Args(w, 1, 1) && p.Num(w[1], r.peakDb);
                if (ok && (r.peakDb > -0.5f || r.peakDb < -40))
                    ok = p.Fail("peak must be between -40 and -0.5 dBFS");
            } else if (k == "seed") {
                int s = 0;
                ok = p.Args(w, 1, 1) && p.Int(w[1], s);
                // Setting the lowest bit keeps the generator's state away from zero. As a result 6
                // and 7 are the same seed.
                r.seed = uint32_t(s) | 1u;
            } else if (k == "rate")
                ok = p.Args(w, 1, 1) && p.Int(w[1], r.rate) && p.Positive(float(r.rate), "rate");
            else if (k == "tempo")
                ok = p.Args(w, 1, 1) && p.Num(w[1], r.tempo) && p.Positive(r.tempo, "tempo");
            else if (k == "loop") {
                ok = p.Args(w, 1, 2);
                if (ok && w[1] == "fold" && w.size() == 2)
                    r.loop = LoopMode::Fold;
                else if (ok && w[1] == "crossfade") {
                    r.loop = LoopMode::Crossfade;
                    if (w.size() == 3)
                        ok = p.Num(w[2], r.crossfade) && p.Positive(r.crossfade, "crossfade");
                } else if (ok)
                    ok = p.Fail("loop is 'fold' or 'crossfade [seconds]'");
            } else
                ok = p.Fail("unknown setting '" + k +
                            "' (a voice, seq or drums block must come first)");
        } else if (block == Block::Voice) {
            Voice& v = r.voices.back();
            bool handled;
            ok = TimbreDirective(p, w, v.timbre, handled);
            // The branch is empty on purpose of flow: ok already holds the outcome, and the chain
            // must not go on to report the word as unknown.
            if (handled) {
            } else if (k == "start")
                ok = p.Args(w, 1, 1) && p.Num(w[1], v.start);
            else if (k == "dur")
                ok = p.Args(w, 1, 1) && p.Num(w[1], v.dur) && p.Positive(v.dur, "dur");
            else if (k == "freq") {
                ok = p.Args(w, 1, 3) && ParseFreq(p, w[1], v.freqFrom);
                v.freqTo = v.freqFrom;
                if (ok && w.size() > 2) ok = ParseFreq(p, w[2], v.freqTo);
                if (ok && w.size() > 3) {
                    if (w[3] == "lin")
                        v.sweep = Sweep::Lin;
                    else if (w[3] == "exp")
                        v.sweep = Sweep::Exp;
                    else
                        ok = p.Fail("sweep is 'lin' or 'exp'");
                }
            } else
                ok = p.Fail("unknown voice setting '" + k + "'");
        } else if (block == Block::Seq) {
            Sequence& s = r.sequences.back();
            bool handled;
            ok = TimbreDirective(p, w, s.timbre, handled);
            if (handled) {
            } else if (k == "tempo")
                ok = p.Args(w, 1, 1) && p.Num(w[1], s.tempo) && p.Positive(s.tempo, "tempo");
            else if (k == "start")
                ok = p.Args(w, 1, 1) && p.Num(w[1], s.start);
            else if (k == "gate")
                ok = p.Args(w, 1, 1) && p.Num(w[1], s.gate) && p.Positive(s.gate, "gate");
            else if (k == "repeat")
                ok = p.Args(w, 1, 1) && p.Int(w[1], s.repeat) &&
                     p.Positive(float(s.repeat), "repeat");
            else if (k == "bend")
                ok = p.Args(w, 1, 1) && p.Num(w[1], s.bendCents);
            else if (k == "notes")
                ok = p.Args(w, 1, 4096) && ParseNotes(p, w, s.notes);
            else
                ok = p.Fail("unknown seq setting '" + k + "'");
        } else {
            DrumTrack& d = r.drums.back();
            if (k == "tempo")
                ok = p.Args(w, 1, 1) && p.Num(w[1], d.tempo) && p.Positive(d.tempo, "tempo");
            else if (k == "start")
                ok = p.Args(w, 1, 1) && p.Num(w[1], d.start);
            else if (k == "step")
                ok = p.Args(w, 1, 1) && p.Num(w[1], d.step) && p.Positive(d.step, "step");
            else if (k == "amp")
                ok = p.Args(w, 1, 1) && p.Num(w[1], d.amp);
            else if (k == "repeat")
                ok = p.Args(w, 1, 1) && p.Int(w[1], d.repeat) &&
                     p.Positive(float(d.repeat), "repeat");
            else if (k == "kick" || k == "snare" || k == "hat") {
                std::string pat;
                for (size_t i = 1; i < w.size(); ++i)
                    pat += w[i];
                // Bar lines are dropped before the check and the storing, so they take no time:
                // x...|x... is a pattern of 8 steps.
                std::erase(pat, '|');
                if (pat.find_first_not_of("xo.") != std::string::npos)
                    ok = p.Fail("a pattern uses only x (hit), o (soft hit), . (rest) and |");
                (k == "kick" ? d.kick : k == "snare" ? d.snare : d.hat) = pat;
            } else
                ok = p.Fail("unknown drums setting '" + k + "'");
        }
        if (!ok) return fail();
    }
    if (r.voices.empty() && r.sequences.empty() && r.drums.empty()) {
        p.line = std::max(p.line, 1);
        p.Fail("the recipe has no voice, seq or drums block");
        return fail();
    }
    if (r.loop != LoopMode::None && r.length <= 0) {
        p.Fail("a loop needs a length");
        return fail();
    }
    for (auto& s : r.sequences)
        if (s.notes.empty()) {
            p.Fail("a seq block has no notes");
            return fail();
        }
    return r;
}

// The order of the stages matters: everything is mixed first, the offset is removed while the tail
// is still attached, then the loop is formed, and the level is set last because each earlier step
// can change the peak.
std::vector<int16_t> Render(const Recipe& r) {
    std::vector<double> out;
    Rng rng{r.seed};
    // A crossfade needs sound beyond the loop point, so open-ended voices are rendered for that
    // much longer. With length 2, crossfade 0.05 and start 0.5, such a voice lasts 1.55 s.
    double extra = r.loop == LoopMode::Crossfade ? r.crossfade : 0.0;
    double full = r.length > 0 ? r.length + extra : 0.0;
    for (const Voice& v : r.voices) {
        double dur = v.dur > 0 ? v.dur : std::max(0.01, full - v.start);
        // A voice's release lies inside its duration: 1 s with a release of 0.02 s has its gate at
        // 0.98 s. For sequence notes below, the release is added after the gate.
        RenderTone(out, r.rate, v.timbre, v.start, dur - v.timbre.env.release, dur, v.freqFrom,
                   v.freqTo, v.sweep, rng);
    }
    for (const Sequence& s : r.sequences) {
        double spb = 60.0 / s.tempo;
        double t = s.start;
        for (int rep = 0; rep < s.repeat; ++rep)
            for (const Note& n : s.notes) {
                // At tempo 120 a beat is 0.5 s. With the default gate of 0.85 a one-beat note is
                // held for 0.425 s, and its release runs on from there while the next note still
                // starts at 0.5 s.
                double len = n.beats * spb;
                double gate = len * s.gate;
                for (float f : n.freqs) {
                    // A bent note glides from the bent pitch to its own over its length.
                    double from = f * std::pow(2.0, s.bendCents / 1200.0);
                    RenderTone(out, r.rate, s.timbre, t, gate, gate + s.timbre.env.release, from, f,
                               Sweep::Exp, rng);
                }
                // Time moves on once per note, after all tones of a chord, and also for a rest,
                // which has none.
                t += len;
            }
    }
    for (const DrumTrack& d : r.drums) {
        // At tempo 120 the default step of 0.25 beats lasts 0.125 s, so 16 characters fill 2 s.
        double stepSec = d.step * 60.0 / d.tempo;
        // The longest pattern sets the length of a repeat. Shorter ones stay silent for the
        // remaining steps and do not wrap around.
        size_t n = std::max({d.kick.size(), d.snare.size(), d.hat.size()});
        double t = d.start;
        for (int rep = 0; rep < d.repeat; ++rep)
            for (size_t i = 0; i < n; ++i, t += stepSec) {
                auto hit = [&](const std::string& pat, char kind) {
                    if (i < pat.size() && pat[i] != '.')
                        RenderDrumHit(out, r.rate, kind, t, d.amp * (pat[i] == 'x' ? 1.0 : 0.5),
                                      rng);
                };
                hit(d.kick, 'k');
                hit(d.snare, 's');
                hit(d.hat, 'h');
            }
    }

    {
        // DC blocker (about 15 Hz): pulse waves and drum sweeps leave an offset otherwise.
        double R = 1.0 - 2 * kPi * 15.0 / r.rate, x1 = 0, y1 = 0;
        // Passes changes and lets a constant level die away. It runs over the tail as well, before
        // any folding or crossfading, so the sample after the loop point still follows smoothly
        // from the one before it.
        for (double& v : out) {
            double y = v - x1 + R * y1;
            x1 = v;
            y1 = y;
            v = y;
        }
    }
    size_t len = r.length > 0 ? size_t(double(r.length) * r.rate) : out.size();
    // Only lengthens the buffer, with silence, so the loop code can read the full tail and the
    // later cut to len never has to add samples.
    if (out.size() < len + size_t(extra * r.rate)) out.resize(len + size_t(extra * r.rate), 0.0);
    // With a loop of 88200 samples, sample 88300 is added to sample 100. The modulo lets a tail
    // longer than the loop wrap more than once.
    if (r.loop == LoopMode::Fold) {
        // What rings past the loop point sounds again at its start.
        for (size_t i = len; i < out.size(); ++i)
            out[i % len] += out[i];
    } else if (r.loop == LoopMode::Crossfade) {
        // At i = 0 the weight w is 0, so the first sample is exactly the one that followed the
        // loop's last sample, and the repeat runs on without a step. The square roots keep the
        // summed power constant for unrelated signals, where linear weights would dip midway.
        size_t x = size_t(extra * r.rate);
        for (size_t i = 0; i < x; ++i) {
            double w = double(i) / double(x);
            out[i] = out[i] * std::sqrt(w) + out[len + i] * std::sqrt(1.0 - w);
        }
    }
    out.resize(len);
    if (r.loop != LoopMode::None && !out.empty()) {
        // A constant shift keeps the join seamless and removes what the blocker left.
        double mean = 0;
        for (double v : out)
            mean += v;
        mean /= double(out.size());
        for (double& v : out)
            v -= mean;
    }
    // Loops are left out because a fade would put a gap at every repeat. The quarter limit keeps
    // the two fades apart in very short sounds; at 44100 Hz the normal fade is 88 samples.
    if (r.loop == LoopMode::None && !out.empty()) {
        // Short fades at both ends: a sound never starts or stops on a step.
        size_t f = std::min(out.size() / 4, size_t(0.002 * r.rate));
        for (size_t i = 0; i < f; ++i) {
            double g = double(i) / double(f);
            out[i] *= g;
            out[out.size() - 1 - i] *= g;
        }
    }
    double peak = 0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    double target = 32767.0 * std::pow(10.0, r.peakDb / 20.0);
    // Silence has no peak to divide by, so it gets a scale of 0 and stays silent. Otherwise the
    // largest sample lands on the target: -9 dBFS gives about 11626.
    double scale = peak > 0 ? target / peak : 0.0;
    std::vector<int16_t> pcm(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        pcm[i] = int16_t(std::lrint(std::clamp(out[i] * scale, -32767.0, 32767.0)));
    return pcm;
}

std::string EncodeWav(const std::vector<int16_t>& s, int rate) {
    std::string b;
    // Bytes are pushed one by one, lowest first, as WAV requires, so the result does not depend on
    // the machine's byte order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(char(v & 0xff));
        b.push_back(char(v >> 8));
    };
    uint32_t data = uint32_t(s.size() * 2);
    b += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 100 samples are 200 data bytes, the field
    // holds 236 and the whole file is 244 bytes.
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    // The fields from here are format 1 for plain PCM, one channel, the sample rate, bytes per
    // second, bytes per frame and bits per sample. The rate is doubled and the frame is 2 because
    // one mono sample takes 2 bytes.
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(data);
    for (int16_t v : s)
        u16(uint16_t(v));
    return b;
}

// Empty input returns the defaults, which avoids dividing by zero. Silence reports -200 dB in
// place of the logarithm of zero.
Stats Measure(const std::vector<int16_t>& s, int rate) {
    Stats st;
    if (s.empty()) return st;
    st.seconds = double(s.size()) / rate;
    double peak = 0, sum = 0, maxStep = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double v = s[i] / 32768.0;
        peak = std::max(peak, std::abs(v));
        sum += v * v;
        if (i) maxStep = std::max(maxStep, std::abs(double(s[i]) - s[i - 1]));
    }
    st.peakDb = peak > 0 ? 20 * std::log10(peak) : -200;
    double rms = std::sqrt(sum / double(s.size()));
    st.rmsDb = rms > 0 ? 20 * std::log10(rms) : -200;
    // Compares the jump from the last sample back to the first with the largest step inside. A
    // jump of 250 against a largest step of 500 gives 0.5; a value well above 1 points to an
    // audible click at the join. A constant signal has no step and gives 0.
    st.joinJump = maxStep > 0 ? std::abs(double(s.back()) - s.front()) / maxStep : 0;
    return st;
}

}  // namespace synth
