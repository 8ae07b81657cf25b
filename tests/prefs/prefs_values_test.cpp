// Typed values, defaults, deletion and what survives a reopen.
#include <gmock/gmock.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "prefs_fixture.h"

namespace prefs_test {
namespace {

using engine::Prefs;
using engine::PrefValue;
using Dumped = std::vector<std::pair<std::string, PrefValue>>;

// Floats compare bit for bit so that -0 and 0 differ.
bool Same(const PrefValue& a, const PrefValue& b) {
    // Values of different types never match, so an int 0 is not a float 0. This also guarantees
    // that the std::get on b below finds a float.
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

void ExpectSameDump(const Dumped& got, const Dumped& want) {
    // Stops before the loop if the lengths differ, as the loop indexes both lists. Entries are
    // compared by position, so the expected list has to be in key order.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first);
        EXPECT_TRUE(Same(got[i].second, want[i].second)) << "key '" << want[i].first << "'";
    }
}

// Picks the setter from the type held by the variant. The cast to int would lose the high bits of
// a larger number, so the values used with it stay in the int range.
void Write(Prefs& p, const std::string& key, const PrefValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v))
        p.SetInt(key, static_cast<int>(*i));
    else if (const auto* f = std::get_if<float>(&v))
        p.SetFloat(key, *f);
    else
        p.SetString(key, std::get<std::string>(v));
}

// Each getter returns the stored value when the types match, and its default otherwise.
void ExpectReads(const Prefs& p, const std::string& key, const PrefValue& v) {
    SCOPED_TRACE("key '" + key + "'");
    EXPECT_TRUE(p.HasKey(key));
    const int* i = nullptr;
    int narrowed = 0;
    // Copies the number into narrowed and points i at it in one step; i stays null for the other
    // types. The defaults -77, -7.5 and "dflt" are not among the test values, so a getter that
    // wrongly falls back cannot pass.
    if (const auto* wide = std::get_if<int64_t>(&v)) i = &(narrowed = static_cast<int>(*wide));
    EXPECT_EQ(p.GetInt(key, -77), i ? *i : -77);
    const auto* f = std::get_if<float>(&v);
    // Compared as bits, because EXPECT_EQ on the floats would accept 0 for -0.
    EXPECT_EQ(std::bit_cast<uint32_t>(p.GetFloat(key, -7.5f)),
              std::bit_cast<uint32_t>(f ? *f : -7.5f));
    const auto* s = std::get_if<std::string>(&v);
    EXPECT_EQ(p.GetString(key, "dflt"), s ? *s : "dflt");
}

// Values chosen where a wrong column type or a lossy conversion would show: text that looks
// like a number, floats with no fraction, the int extremes, sub-normal and signed-zero floats,
// bytes SQL would choke on if it were pasted into the statement text.
const Dumped kValues = {
    {"", int64_t{5}},
    {"'); DROP TABLE prefs; --", std::string("x")},
    {"LEVEL1", int64_t{7}},
    {"PSEUDO1", std::string("Player")},
    {"VEHICLEUNLOCK1", 0.35f},
    {"empty", std::string()},
    {"float two", 2.0f},
    {"int max", int64_t{INT_MAX}},
    {"int min", int64_t{INT_MIN}},
    {"minus zero", -0.0f},
    {"nul inside", std::string("a\0b", 3)},
    {"numeric text", std::string("12")},
    {"real text", std::string("1.5")},
    {"subnormal", std::numeric_limits<float>::denorm_min()},
    {"top float", FLT_MAX},
    {"utf8 \xc3\xa9", std::string("J\xc3\xa9r\xc3\xb4me \xe2\x9c\x93")},
    {"zero", int64_t{0}},
};

TEST_F(PrefsTest, EachTypeReadsBackAndOtherTypesGiveTheDefault) {
    {
        Prefs p;
        ASSERT_TRUE(p.Open(dir_));
        for (const auto& [k, v] : kValues)
            Write(p, k, v);
        for (const auto& [k, v] : kValues)
            ExpectReads(p, k, v);
        // Works because kValues is listed in byte order of its keys, starting with the empty one;
        // a new entry has to go in its sorted place.
        ExpectSameDump(p.Dump(), kValues);
        p.CommitFrame();
    }
    // Opened after the first store has closed, so these values come from the file and not from
    // memory.
    Prefs again;
    ASSERT_TRUE(again.Open(dir_));
    for (const auto& [k, v] : kValues)
        ExpectReads(again, k, v);
    ExpectSameDump(again.Dump(), kValues);
    EXPECT_THAT(Logged("error"), testing::IsEmpty());
}

TEST_F(PrefsTest, AbsentKeyGivesEachDefault) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    EXPECT_FALSE(p.HasKey("LEVEL1"));
    EXPECT_EQ(p.GetInt("LEVEL1", 1), 1);
    EXPECT_EQ(p.GetFloat("LEVEL1", 0.25f), 0.25f);
    EXPECT_EQ(p.GetString("LEVEL1", "Player"), "Player");
}

TEST_F(PrefsTest, WriteOfAnotherTypeReplacesTheValueInTheFile) {
    // Int, float, string and int again, so that each write meets a value of another type, and the
    // last one puts a number over text.
    const std::vector<PrefValue> sequence = {int64_t{3}, 1.5f, std::string("three"), int64_t{4}};
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    for (const PrefValue& v : sequence) {
        Write(p, "k", v);
        p.CommitFrame();
        Prefs reader;
        ASSERT_TRUE(reader.Open(dir_));
        ExpectReads(reader, "k", v);
        // Still a single key: a change of type has to replace the old value, not leave a second
        // one beside it.
        EXPECT_EQ(reader.Keys(), std::vector<std::string>{"k"});
    }
}

// Each script ends with a commit; memory and a reopened store must agree on the result.
struct Script {
    const char* name;
    std::function<void(Prefs&)> run;
    // The whole content, in key order; an empty list means that the store must be empty.
    Dumped expected;
};

TEST_F(PrefsTest, DeletionsReachTheFile) {
    const std::vector<Script> scripts = {
        {"delete one of three",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.SetInt("b", 2);
             p.SetInt("c", 3);
             // Puts the three rows in the file first, so the deletion has to remove a stored row
             // and not just a pending write.
             p.CommitFrame();
             p.DeleteKey("b");
         },
         {{"a", int64_t{1}}, {"c", int64_t{3}}}},
        {"set again after a delete in the same frame",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.CommitFrame();
             // The deletion and the new value are pending together. Applied in the wrong order,
             // the deletion would win and the key would be missing from the file.
             p.DeleteKey("a");
             p.SetString("a", "back");
         },
         {{"a", std::string("back")}}},
        {"delete before the first commit",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.DeleteKey("a");
         },
         {}},
        {"delete all, then set in the same frame",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.SetFloat("b", 2.0f);
             p.SetString("services.key", "x");
             p.CommitFrame();
             // The rows must be cleared before "c" is written in the same commit; the other way
             // round, "c" would be lost as well.
             p.DeleteAll();
             p.SetInt("c", 3);
         },
         {{"c", int64_t{3}}}},
        {"delete all drops changes not yet committed",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.CommitFrame();
             // These two are pending when DeleteAll comes. If they were kept, the commit would
             // write a=2 and b=2 into the emptied file.
             p.SetInt("a", 2);
             p.SetInt("b", 2);
             p.DeleteAll();
         },
         {}},
        {"delete all, then a frame, then set",
         [](Prefs& p) {
             p.SetInt("a", 1);
             p.CommitFrame();
             p.DeleteAll();
             p.CommitFrame();
             p.SetInt("a", 5);
         },
         {{"a", int64_t{5}}}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        // A folder for each script, so rows left by one cannot show up in the next.
        const std::string dir = CaseDir();
        Prefs p;
        ASSERT_TRUE(p.Open(dir));
        s.run(p);
        p.CommitFrame();
        ExpectSameDump(p.Dump(), s.expected);
        // Read while the writer is still open: only what the commits wrote counts.
        Prefs reader;
        ASSERT_TRUE(reader.Open(dir));
        ExpectSameDump(reader.Dump(), s.expected);
        for (const auto& [k, v] : s.expected)
            ExpectReads(reader, k, v);
    }
}

TEST_F(PrefsTest, NonFiniteFloatIsRefusedAndTheOldValueStays) {
    // SQLite stores a NaN as NULL, so it would not come back as a float after a reopen; the store
    // refuses it up front, along with both infinities.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        SCOPED_TRACE(b);
        const std::string dir = CaseDir();
        {
            Prefs p;
            ASSERT_TRUE(p.Open(dir));
            p.SetFloat("VEHICLEUNLOCK1", 0.5f);
            p.SetFloat("VEHICLEUNLOCK1", b);
            // This key has no earlier value to keep, so the refusal must not create it either.
            p.SetFloat("fresh", b);
            EXPECT_EQ(p.GetFloat("VEHICLEUNLOCK1", -1), 0.5f);
            EXPECT_FALSE(p.HasKey("fresh"));
            // Once per key, however often the bad write repeats.
            p.SetFloat("VEHICLEUNLOCK1", b);
            // Three refused writes but two keys, hence two lines. Logged also takes them away, so
            // the next bad value starts its count from zero.
            EXPECT_EQ(Logged("warning").size(), 2u);
            p.CommitFrame();
        }
        Prefs again;
        ASSERT_TRUE(again.Open(dir));
        EXPECT_EQ(again.GetFloat("VEHICLEUNLOCK1", -1), 0.5f);
        EXPECT_FALSE(again.HasKey("fresh"));
    }
}

TEST_F(PrefsTest, JsonDumpIsOneObjectSortedByKey) {
    Prefs p;
    ASSERT_TRUE(p.Open(dir_));
    // The keys are set out of order on purpose for the check of sorting, and the quotes inside the
    // value have to be escaped.
    p.SetString("PSEUDO1", "Ann \"A\"");
    // Must print as 0.1; widened to double first, the same float would come out as
    // 0.10000000149011612.
    p.SetFloat("VEHICLEUNLOCK1", 0.1f);
    p.SetInt("LEVEL1", 12);
    p.SetString("raw", "\xff");
    // The lone byte ff is not valid UTF-8 and becomes the replacement character U+FFFD, bytes ef
    // bf bd. They stand in an ordinary literal between two raw ones, since a raw string would not
    // interpret the \x escapes.
    EXPECT_EQ(p.DumpJson(), R"({"LEVEL1":12,"PSEUDO1":"Ann \"A\"","VEHICLEUNLOCK1":0.1,"raw":")"
                            "\xef\xbf\xbd"
                            R"("})");
}

}  // namespace
}  // namespace prefs_test
