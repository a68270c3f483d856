/*
 * Runs five double-to-uint32_t conversions over one shared list of inputs and compares each result
 * with a table row. They agree on 0.49999 and 4294967295.4, and part on 0.5, on negatives and
 * beyond 32 bits, where a rule wraps, gives 0, saturates or refuses. Thin wrappers give the
 * conversions one signature so that a row can hold a plain function pointer.
 */
#include "adc/rounding.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "case_print.h"

namespace mivex::test {
namespace {

// The inputs every rule is pinned on; 1e19 lies beyond the 64-bit range.
constexpr double kInputs[] = {-1.0, 0.49999, 0.5, 4294967295.4, 5e9, 1e19};
constexpr size_t kInputCount = sizeof kInputs / sizeof kInputs[0];

struct RuleCase {
    const char *name;
    std::optional<uint32_t> (*rule)(double x);
    std::optional<uint32_t> expected[kInputCount]; // nullopt: the rule refuses the value
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.name; }

std::optional<uint32_t> Trunc(double x) { return TruncToU32(x); }
std::optional<uint32_t> RoundTrunc(double x) { return RoundTruncToU32(x); }
std::optional<uint32_t> RoundWrap(double x) { return RoundWrapToU32(x); }
std::optional<uint32_t> RoundSaturate(double x) { return RoundSaturateToU32(x); }
// Folds the success flag and the output word into one optional, so a refusal stays distinct from a
// valid 0.
std::optional<uint32_t> RoundInRange(double x) {
    uint32_t word = 0;
    return RoundToU32InRange(x, &word) ? std::optional<uint32_t>(word) : std::nullopt;
}

constexpr uint32_t kMax = 0xFFFFFFFFu;
constexpr uint32_t k5e9Low = 705032704u;   // 5e9 modulo 2^32
constexpr uint32_t k1e19Low = 0x89E80000u; // 1e19 modulo 2^32

class RoundingRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RoundingRule, GivesItsWordForEachInput) {
    const RuleCase &c = GetParam();
    // Element i of expected belongs to kInputs[i], so a new input needs a new value at the same
    // position in each row.
    for (size_t i = 0; i < kInputCount; ++i) EXPECT_EQ(c.rule(kInputs[i]), c.expected[i]) << "x = " << kInputs[i];
}

// RoundTrunc and RoundWrap part only at 1e19: the first gives 0, the second keeps the low 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Rules, RoundingRule,
    ::testing::Values(RuleCase{"Trunc", Trunc, {kMax, 0u, 0u, kMax, k5e9Low, 0u}},
                      RuleCase{"RoundTrunc", RoundTrunc, {kMax, 0u, 1u, kMax, k5e9Low, 0u}},
                      RuleCase{"RoundWrap", RoundWrap, {kMax, 0u, 1u, kMax, k5e9Low, k1e19Low}},
                      RuleCase{"RoundSaturate", RoundSaturate, {0u, 0u, 1u, kMax, kMax, kMax}},
                      RuleCase{"RoundInRange", RoundInRange, {std::nullopt, 0u, 1u, kMax, std::nullopt, std::nullopt}}),
    RowName<RuleCase>);

} // namespace
} // namespace mivex::test
