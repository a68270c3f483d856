// The number parsers, rounding, value formats and the buffer bounds of the value writers.
#include "adc/ini_values.h"
#include "adc/rounding.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "settings_fixture.h"

namespace mivex::test {
namespace {

// Both results are compared for every row, so the one that the parser does not produce must be
// given as 0: real for the integer parsers, word for Atof.
struct ParseCase {
    IniParser parser;
    const char *text;
    uint32_t word;
    double real;
};

TEST(IniValues, ParsersFollowTheLibraryFunctions) {
    // Negative numbers wrap to 32 bits: -12 becomes 4294967296 - 12 = 0xFFFFFFF4. Atoi reads
    // decimal alone, so "010" is 10 and "0x10" stops at the x with 0, while Strtol takes the base
    // from the prefix and reads "010" as octal 8. Atoi does not stop at the signed limit either:
    // 4294967295 keeps all its bits.
    const ParseCase cases[] = {
        {IniParser::Atoi, "  -12abc", 0xFFFFFFF4u, 0},
        {IniParser::Atoi, "010", 10, 0},
        {IniParser::Atoi, "0x10", 0, 0},
        {IniParser::Atoi, "1\t\t\t;comment", 1, 0},
        {IniParser::Atoi, "junk", 0, 0},
        {IniParser::Atoi, "4294967295", 0xFFFFFFFFu, 0},
        {IniParser::Strtol, "0x1F", 31, 0},
        {IniParser::Strtol, "0X1f", 31, 0},
        {IniParser::Strtol, "010", 8, 0},
        {IniParser::Strtol, "-1", 0xFFFFFFFFu, 0},
        {IniParser::Strtol, "0x81\t\t\t;clock", 0x81, 0},
        {IniParser::Atof, "1.5e3;x", 0, 1500.0},
        {IniParser::Atof, "  -0.25", 0, -0.25},
        {IniParser::Atof, "", 0, 0.0},
    };
    for (const ParseCase &c : cases) {
        const IniValue v = ParseIniValue(c.parser, c.text, 0);
        EXPECT_EQ(v.word, c.word) << c.text;
        EXPECT_EQ(v.real, c.real) << c.text;
    }
}

// Reals come out bit for bit as strtod reads them.
TEST(IniValues, RealsReadAsStrtodReadsThem) {
    // The list covers plain decimals as well as forms that need more care: hexadecimal, exponents,
    // a second point, trailing comments and text without digits. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so its rounding must match strtod too.
    const char *const texts[] = {
        "0.50",
        "-0.25",
        "100000000.00",
        "120000000.0",
        "0.0078125",
        "-0.0000",
        "007.5",
        "0.1",
        "1.005",
        "5.",
        ".5",
        "0x1p3",
        "0X10",
        "1e3",
        "1.5E3;x",
        "1.5.5",
        "2\t\t\t;c",
        "3;comment",
        " 1.5",
        "+1.5",
        "-",
        "",
        "inf",
        "9007199254740993.0",
        "9007199254740992.0",
        "123456789012345678.5",
        "1234567890123456789",
    };
    for (const char *text : texts) {
        const double expected = std::strtod(text, nullptr);
        const double got = ParseIniValue(IniParser::Atof, text, 0).real;
        EXPECT_EQ(got, expected) << text;
        // Negative zero equals positive zero in a comparison, so "-0.0000" needs the sign bit
        // checked as well.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
    }
}

// Words come out as strtoll reads them, cut to 32 bits.
TEST(IniValues, WordsReadAsStrtollReadsThem) {
    // Values wider than 32 bits keep their low part: 0x123456789 becomes 0x23456789 and 4294967296
    // becomes 0. "09" depends on the base: 0 in base 0, where the leading zero means octal and 9
    // is no digit, but 9 in base 10.
    const char *const texts[] = {
        "0",          "7",     "0x0",          "0x1f",        "0XaB",   "0xFFFFFFFF", "0x00000001", "0x123456789",
        "0x",         "0xg",   "0x1F\t\t\t;c", "0x10;mask",   "010",    "0",          "4294967296", "123456789",
        "1234567890", "-0x10", " 0x10",        "0x7fffffff1", "0x8000", "09",         "",           "x10",
    };
    for (const char *text : texts) {
        // Every text goes through both parsers, so prefixed numbers are also tried where the
        // prefix has no meaning.
        for (const auto &[parser, base] : {std::pair{IniParser::Strtol, 0}, std::pair{IniParser::Atoi, 10}}) {
            const auto expected =
                static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, base)));
            EXPECT_EQ(ParseIniValue(parser, text, 0).word, expected) << text << " base " << base;
        }
    }
}

TEST(IniValues, RoundingKeepsTheLow32Bits) {
    // Halves round up here, and results outside the range wrap modulo 2^32: -1 gives 0xFFFFFFFF,
    // and 4294967297.2 rounds to 2^32 + 1, leaving 1. NaN and infinity have no integer value and
    // give 0.
    const std::pair<double, uint32_t> cases[] = {
        {99999.5, 100000}, {99999.4, 99999},  {-1.0, 0xFFFFFFFFu},
        {4294967296.0, 0}, {4294967297.2, 1}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {HUGE_VAL, 0},
    };
    for (const auto &[x, word] : cases) EXPECT_EQ(RoundWrapToU32(x), word) << x;
}

TEST(IniValues, PretrigModeBothWays) {
    for (uint32_t mode = 0; mode <= 3; ++mode) EXPECT_EQ(ModeFromPretrig(PretrigFromMode(mode)), mode);
    // Field combinations that do not correspond to modes 1 to 3 are reported as mode 0, so
    // converting back from them is not reversible.
    EXPECT_EQ(ModeFromPretrig(AdcPretrigMode{1, 1, 1, 0}), 0u);
    EXPECT_EQ(ModeFromPretrig(AdcPretrigMode{0, 1, 0, 0}), 0u);
    EXPECT_EQ(PretrigFromMode(7).enable, 1);
}

class IniWriters : public TempDirTest {};

TEST_F(IniWriters, FormatsAndTheirBounds) {
    const std::string path = PathOf("values.ini");
    const std::string longComment(300, 'c');
    WriteFile(path, "[S]\nlong=1;" + longComment + "\nnonand=NONAND;x\n");
    {
        // The inner block ends the profile's life before the results are read back, and the
        // asserted flush ensures that the checks below do not look at the old file.
        platform::Profile ini(path.c_str(), platform::Profile::Access::Save);
        WriteIniInt(ini, "S", "hex", 0xABCDu, 16);
        WriteIniInt(ini, "S", "dec", 0xFFFFFFFFu, 10);
        // Base 8 is not supported as a notation: the value is written in decimal as 12, not as
        // octal 14.
        WriteIniInt(ini, "S", "other", 12, 8);
        WriteIniDouble(ini, "S", "four", 4, -0.25);
        WriteIniDouble(ini, "S", "two", 2, 100000000.0);
        WriteIniDouble(ini, "S", "three", 3, 1.005);
        WriteIniDouble(ini, "S", "huge", 2, 1e300);
        WriteIniInt(ini, "S", "long", 5, 10);
        WriteIniInt(ini, "S", "nonand", 5, 10);
        ASSERT_TRUE(ini.Flush());
    }
    EXPECT_EQ(IniGet(path, "S", "hex"), "0xABCD");
    EXPECT_EQ(IniGet(path, "S", "dec"), "4294967295");
    EXPECT_EQ(IniGet(path, "S", "other"), "12");
    EXPECT_EQ(IniGet(path, "S", "four"), "-0.2500");
    EXPECT_EQ(IniGet(path, "S", "two"), "100000000.00");
    // Asking for three digits still gives two, hence four characters. The text is not compared,
    // because 1.005 has no exact binary form and its last printed digit depends on rounding.
    EXPECT_EQ(IniGet(path, "S", "three").size(), 4u);
    // 1e300 needs 301 digits before the point, so it is certain to exceed the buffer.
    EXPECT_EQ(IniGet(path, "S", "huge").size(), 254u) << "cut at the value buffer";
    // The 123 kept characters, three tabs and the semicolon make 127 characters together.
    EXPECT_EQ(IniGet(path, "S", "long"), "5\t\t\t;" + longComment.substr(0, 123)) << "cut at the comment buffer";
    EXPECT_EQ(IniGet(path, "S", "nonand"), "5\t\t\t;x") << "only the exact default marks a key absent";
}

} // namespace
} // namespace mivex::test
