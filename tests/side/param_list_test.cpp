/*
 * Checks how numbers and texts are read from parameter lists. ParseNumber gets bounded text
 * directly, while LookupNumber and LookupText search arrays of ParamEntry that the ParamList
 * helper builds. The two lookups treat sections differently: LookupNumber skips what lies between
 * "#begin" and "#end", LookupText searches inside. Several tests fill fields to the last byte,
 * because a key or value may come without a terminating NUL and the readers must then stop at the
 * field's size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_print.h"
#include "side/param_list.h"

namespace mivex::test {
namespace {

struct NumberCase {
    const char *text;
    int32_t expected;
};
void PrintTo(const NumberCase &c, std::ostream *os) { CaseFields{os}("text", c.text); }

class ParseNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, ReadsLikeAutomaticBaseWithSaturation) {
    const NumberCase &c = GetParam();
    // The length includes the terminator, so here the NUL ends the text; the next test covers a
    // length that ends it earlier.
    EXPECT_EQ(ParseNumber(c.text, std::strlen(c.text) + 1), c.expected) << '"' << c.text << '"';
}

// A leading 0 selects octal, so "010" gives 8 and "09" stops before the 9 and gives 0. Values
// beyond int32_t clamp instead of wrapping: "0xFFFFFFFF" gives 2147483647, not -1.
INSTANTIATE_TEST_SUITE_P(Texts, ParseNumberTest,
                         ::testing::Values(NumberCase{"1234", 1234}, NumberCase{"-17", -17}, NumberCase{"+5", 5},
                                           NumberCase{"0x1F", 31}, NumberCase{"0XfF", 255}, NumberCase{"010", 8},
                                           NumberCase{"0", 0}, NumberCase{"0x0", 0}, NumberCase{"0x", 0},
                                           NumberCase{"0xg", 0}, NumberCase{"09", 0}, NumberCase{"12abc", 12},
                                           NumberCase{"abc", 0}, NumberCase{"  42", 42}, NumberCase{"-", 0},
                                           NumberCase{"2147483647", 2147483647}, NumberCase{"2147483648", 2147483647},
                                           NumberCase{"99999999999999999999", 2147483647},
                                           NumberCase{"-2147483648", INT32_MIN}, NumberCase{"-2147483649", INT32_MIN},
                                           NumberCase{"0xFFFFFFFF", 2147483647}, NumberCase{"-0x10", -16}));

TEST(ParseNumber, StopsAtTheFieldEndWithoutANul) {
    const char digits[4] = {'1', '2', '3', '4'};
    EXPECT_EQ(ParseNumber(digits, 2), 12);
}

class ParamList {
public:
    // strncpy leaves no NUL when the text fills the field, and the memset keeps unused bytes zero.
    // A later Add may move the vector's storage, so pointers from Data() and references from
    // Back() must be taken anew after it.
    ParamList &Add(const char *key, const char *value) {
        ParamEntry e;
        std::memset(&e, 0, sizeof e);
        std::strncpy(e.key, key, sizeof e.key);
        std::strncpy(e.value, value, sizeof e.value);
        entries_.push_back(e);
        return *this;
    }
    const ParamEntry *Data() const { return entries_.data(); }
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    ParamEntry &Back() { return entries_.back(); }

private:
    std::vector<ParamEntry> entries_;
};

TEST(LookupNumber, MatchesKeysWithoutRegardToCase) {
    ParamList l;
    l.Add("AdcCnt", "1").Add("adccnt", "2");
    // Both entries match, and the first one wins: 1, not 2.
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "adccnt"), 1);
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "ADCCNT"), 1);
}

TEST(LookupNumber, EmptyOrMissingGivesMinusOne) {
    ParamList l;
    l.Add("bits", "");
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "bits"), -1);
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "minrate"), -1);
    // The list does hold an entry, but a count of zero or below makes it empty.
    EXPECT_EQ(LookupNumber(l.Data(), 0, "bits"), -1);
    EXPECT_EQ(LookupNumber(l.Data(), -5, "bits"), -1);
    EXPECT_EQ(LookupNumber(nullptr, 3, "bits"), -1);
}

TEST(LookupNumber, SkipsNestedSections) {
    ParamList l;
    // The nesting depth goes 1, 2, 1, 0 over the four markers. The value 3 is still inside the
    // outer section, so the first visible entry is 4.
    l.Add("#BEGIN", "").Add("bits", "1").Add("#begin", "").Add("bits", "2").Add("#end", "").Add("bits", "3");
    l.Add("#End", "").Add("bits", "4");
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "bits"), 4);
}

TEST(LookupNumber, AnUnclosedSectionHidesTheRest) {
    ParamList l;
    l.Add("#begin", "").Add("bits", "1");
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "bits"), -1);
}

TEST(LookupNumber, AStrayEndIsAnOrdinaryEntry) {
    ParamList l;
    l.Add("#end", "").Add("bits", "7");
    EXPECT_EQ(LookupNumber(l.Data(), l.Count(), "bits"), 7);
}

TEST(LookupNumber, ReadsFieldsWithoutNulOnlyWithinThem) {
    // Two entries back to back: neither the key nor the value of the first holds a NUL.
    ParamList full;
    full.Add("", "");
    std::memset(full.Back().key, 'k', sizeof full.Back().key);
    std::memset(full.Back().value, '7', sizeof full.Back().value);
    full.Add("bits", "9");
    const std::string longKey(32, 'k');
    // The value is 260 sevens, which saturates. The 32-character key must match in full, so the
    // 31-character prefix below finds nothing.
    EXPECT_EQ(LookupNumber(full.Data(), full.Count(), longKey.c_str()), 2147483647);
    EXPECT_EQ(LookupNumber(full.Data(), full.Count(), std::string(31, 'k').c_str()), -1);
    EXPECT_EQ(LookupNumber(full.Data(), full.Count(), "bits"), 9);
}

TEST(LookupText, FindsTheKeyInsideSectionsAndCutsToTheBuffer) {
    ParamList l;
    l.Add("#begin", "").Add("DLGTYPE", "mypages").Add("#end", "").Add("dlgtype", "other");
    // "mypages" and its NUL fill these 8 bytes exactly; the 4-byte buffer below keeps three
    // characters and the NUL.
    char out[8];
    LookupText(l.Data(), l.Count(), "dlgtype", out, sizeof out);
    EXPECT_STREQ(out, "mypages");
    char tiny[4];
    LookupText(l.Data(), l.Count(), "dlgtype", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "myp");
    // The buffer still holds "mypages", so this shows that a missing key overwrites it with an
    // empty string.
    LookupText(l.Data(), l.Count(), "missing", out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(LookupText, AValueFillingItsFieldIsCopiedWithinTheField) {
    ParamList l;
    l.Add("dlgtype", "");
    std::memset(l.Back().value, 'v', sizeof l.Back().value);
    l.Add("next", "tail");
    // The buffer is larger than the 260-byte value field, so the field's size, not the buffer's,
    // must end the copy before the next entry.
    char out[300];
    LookupText(l.Data(), l.Count(), "dlgtype", out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(260, 'v'));
}

} // namespace
} // namespace mivex::test
