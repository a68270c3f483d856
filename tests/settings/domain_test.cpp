// The schema's range domains against the board, on each input kind: the minimum, the maximum
// and a value beyond them, set through the setting's command, read back inside the domain.
#include <cmath>
#include <string>

#include "mivex/settings_schema.hpp"
#include "setting_access.h"
#include "settings_fixture.h"

namespace mivex::test {
namespace {

// What the domains depend on, as the board tells it.
schema::BoardFacts FactsOf(Rig &rig, uint32_t inputKind) {
    const SrvParamBlock &p = rig.params();
    schema::BoardFacts f;
    f.inputKind = inputKind;
    f.minRate = p.MinRate;
    f.maxRate = p.MaxRate;
    f.nominalRange = p.InpRange / 1000.0;
    for (uint32_t i = 0; i < board::kRangeCount; ++i) f.ranges[i] = p.InpRanges[i];
    uint32_t source = 0;
    rig.srv().GetClkSource(rig.m(), &source);
    rig.srv().GetClkValue(rig.m(), source, &f.clock);
    for (uint32_t ch = 0; ch < 2; ++ch) rig.srv().GetInpRange(rig.m(), &f.channelRange[ch], ch);
    MivexStartMode start{};
    rig.srv().GetStartMode(rig.m(), &start);
    f.comparatorSource = start.comparatorSource;
    f.restart = start.base.restart != 0;
    rig.srv().GetMaster(rig.m(), &f.master);
    f.thresholdSpan = p.RefPvs / 1000.0;
    f.fifoWordBytes = rig.AdcReg(adc_reg::kFifoWidth) / 8;
    return f;
}

// A fresh board with a clock: generator 0, or the external clock for the clock's own setting.
void Prepare(Rig &rig, const schema::Setting &s) {
    AdcClkMode clock{std::string(s.name) == "clock" ? board::kClockExternal : board::kClockGen0, 0.0};
    ASSERT_EQ(rig.Cmd(ADC_SET_CLKMODE, &clock), STATUS_OK);
}

// The value read back agrees with the domain: one of its values where it lists them, else
// within its bounds; `target`, when given, is what the request should give.
void ExpectInDomain(const schema::Domain &d, double got, const double *target) {
    const double tolerance = d.step > 0 ? d.step : (d.max - d.min) / 64;
    if (!d.values.empty()) {
        bool listed = false;
        for (double v : d.values) listed = listed || v == got;
        EXPECT_TRUE(listed) << got << " is not one of the domain's values";
    } else {
        EXPECT_GE(got, d.min - tolerance);
        EXPECT_LE(got, d.max + tolerance);
    }
    if (target != nullptr) {
        EXPECT_NEAR(got, *target, tolerance);
    }
}

// The value a request of v gives where the domain lists its values: the nearest of them.
double Nearest(const schema::Domain &d, double v) {
    if (d.values.empty()) return v;
    double best = d.values[0];
    for (double x : d.values)
        if (std::fabs(x - v) < std::fabs(best - v)) best = x;
    return best;
}

class DomainTest : public SettingsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DomainTest, EachRangeSettingKeepsToItsDomain) {
    const uint32_t kind = GetParam();
    for (const schema::Setting &s : schema::Settings()) {
        if (!Settable(s)) continue;
        for (uint32_t ch = 0; ch < (s.perChannel ? 2u : 1u); ++ch) {
            Rig probe(ServiceKind::Board, kind);
            Prepare(probe, s);
            const schema::Domain d = schema::DomainOf(s, FactsOf(probe, kind), ch);
            if (d.kind != schema::DomainKind::Range) continue;
            const double span = d.max - d.min;
            const double beyond = d.max + span + 1;
            struct Probe {
                const char *what;
                double request;
                bool exact; // the read-back is the request (or the nearest listed value)
            };
            for (const Probe &p : {Probe{"minimum", d.min, true}, Probe{"maximum", d.max, true},
                                   Probe{"beyond the maximum", beyond, false}}) {
                // A word setting's whole range leaves no word beyond it.
                if (!p.exact && s.type != schema::Type::Real && beyond > schema::detail::kMaxWord) continue;
                SCOPED_TRACE(std::string(s.name) + " ch " + std::to_string(ch) + ", " + p.what + " " +
                             std::to_string(p.request) + ", input kind " + std::to_string(kind));
                Rig rig(ServiceKind::Board, kind);
                Prepare(rig, s);
                const MIVEX_STATUS status = SetSetting(rig, s, ch, p.request);
                if (p.exact) {
                    EXPECT_EQ(status, STATUS_OK);
                }
                const Reading r = GetSetting(rig, s, ch);
                EXPECT_EQ(r.status, STATUS_OK);
                const double target = Nearest(d, p.request);
                ExpectInDomain(d, r.value, p.exact ? &target : nullptr);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InputKinds, DomainTest, ::testing::Values(0u, 1u, 2u));

} // namespace
} // namespace mivex::test
