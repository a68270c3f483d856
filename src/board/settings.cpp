// The board's settings keys: each pass runs the generic keys first and then the board's, over
// one open file that is read once and, for a save, committed once at the end.
#include <cmath>

#include "adc/ini_values.h"
#include "adc/rounding.h"
#include "board/mivex_srv.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

// Master mode 3 (both masters) is stored as 1.
constexpr uint32_t kBothMasters = 3;
constexpr uint32_t kStoredBothMasters = 1;

// Carries values from one key to the next, so the order of the tables is part of the logic: source
// and clock feed the later clock keys, and startMode is gathered over several tail keys. Here
// board and srv refer to the same service.
struct BoardPass : SettingsPass {
    CAdcMivexSrv &board;
    MivexStartMode startMode{};

    bool FixedRanges() const { return FieldGet(kInputKind, srv.Params()->SubType) == kKindFixedRanges; }
};

using ReadKey = IniReadKey<BoardPass>;
using WriteKey = IniWriteKey<BoardPass>;

} // namespace

// Applies each key through the normal setters as it is read. Their statuses are dropped, so a
// refused value does not stop the keys after it.
MIVEX_STATUS CAdcMivexSrv::ReadSettings(CModule *m, const char *path, const char *section) {
    static constexpr ReadKey kHead[] = {
        {"ClockSource", IniParser::Strtol, "129",
         [](BoardPass &p, const IniValue &v) {
             // Kept in the pass because the external-clock and sampling-rate keys need to know the
             // source.
             p.source = v.word;
             p.srv.SetClkSource(p.m, p.source);
         }},
        {"StartClkSl", IniParser::Atoi, "0",
         [](BoardPass &p, const IniValue &v) {
             // Has to precede ExternalClockValue: with no clock source, SetClkValue looks at this
             // select to decide whether to zero the clock.
             p.board.UpdateReg(p.m, p.board.AdcBlock(), adc_reg::kReg23, adc_reg::kStartClkSl, v.word);
         }},
        {"ExternalClockValue", IniParser::Atof, "120000000.0",
         [](BoardPass &p, const IniValue &v) {
             p.clock = v.real;
             // The file's value goes to ExtClk even when another source is selected. SetClkValue
             // may then change p.clock to a generator's frequency, so that SamplingRate divides
             // the clock actually in use.
             p.srv.Params()->ExtClk = RoundWrapToU32(p.clock);
             p.srv.SetClkValue(p.m, p.source, &p.clock);
         }},
        {"SamplingRate", IniParser::Atof, "100000000.0",
         [](BoardPass &p, const IniValue &v) {
             double rate = v.real;
             // With a 120 MHz clock and a request of 100 MHz the neighbours are 120 and 60 MHz;
             // 120 is nearer, so the divider stays 1, provided MaxRate does not cap the request.
             // The achieved rate is not kept.
             p.srv.SetRate(p.m, &rate, p.source, p.clock);
         }},
        {"ClockInv", IniParser::Atoi, "0", [](BoardPass &p, const IniValue &v) { p.srv.SetClkInv(p.m, v.word); }},
    };
    static constexpr ReadKey kChannel[] = {
        // A gain key present with an empty value is skipped; a missing one applies its default.
        {"GainDB%d", IniParser::Atof, "0.5",
         [](BoardPass &p, const IniValue &v) {
             // The fixed-range kind is set by InputRange instead, so just one of the two keys acts
             // for a given input stage.
             if (p.FixedRanges() || v.length == 0) return;
             double gain = v.real;
             p.srv.SetGain(p.m, &gain, p.channel);
         }},
        {"InputRange%d", IniParser::Atof, "0.5",
         [](BoardPass &p, const IniValue &v) {
             if (!p.FixedRanges()) return;
             double range = v.real;
             p.srv.SetInpRange(p.m, &range, p.channel);
         }},
        {"Bias%d", IniParser::Atof, "0.0",
         [](BoardPass &p, const IniValue &v) {
             double bias = v.real;
             // Relies on the range already being in the register, so InputRange stays ahead of
             // this key. On the other input kinds SetBias refuses and the key has no effect.
             p.srv.SetBias(p.m, &bias, p.channel);
         }},
        {"GainTuning%d", IniParser::Atof, "0.0",
         [](BoardPass &p, const IniValue &v) {
             double tuning = v.real;
             p.srv.SetGainTuning(p.m, &tuning, p.channel);
         }},
    };
    static constexpr ReadKey kTail[] = {
        {"StartSource", IniParser::Atoi, "3",
         [](BoardPass &p, const IniValue &v) { p.startMode.comparatorSource = v.word; }},
        {"StartInverting", IniParser::Atoi, "0",
         [](BoardPass &p, const IniValue &v) { p.startMode.inverting = static_cast<int32_t>(v.word); }},
        // The generic start words stay as the generic pass left them.
        {"StartLevel", IniParser::Atof, "0.0",
         [](BoardPass &p, const IniValue &v) {
             p.startMode.level = v.real;
             // This last key applies the whole start mode, so source and inversion must have been
             // gathered before it. The qualified call bypasses the board's override and fills only
             // the generic part; SetStartMode then gets the complete board record.
             p.srv.CAdcSrv::GetStartMode(p.m, &p.startMode.base);
             p.srv.SetStartMode(p.m, &p.startMode);
         }},
    };

    return OnSettingsFile(path, section, platform::Profile::Access::Read, [&](platform::Profile &ini) {
        // The generic keys must be applied first, because StartLevel reads back the generic start
        // mode they set.
        CAdcSrv::ReadSettingsKeys(m, ini, section);
        BoardPass pass{{*this, m, ini, section}, *this};
        RunIniSection(pass, kHead, kChannel, kTail);
        return STATUS_OK;
    });
}

// Collects the current settings through the getters. A callback that returns false leaves its key
// out of the file, which is how keys that do not suit the input kind or clock source are skipped.
MIVEX_STATUS CAdcMivexSrv::WriteSettings(CModule *m, const char *path, const char *section) {
    static constexpr WriteKey kHead[] = {
        {"CodeType", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.srv.Params()->CodeType); }},
        {"MasterMode", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) {
             uint32_t mode = 0;
             p.srv.GetMaster(p.m, &mode);
             return IniWord(out, mode == kBothMasters ? kStoredBothMasters : mode);
         }},
        {"ClockSource", IniFormat::Hex,
         [](BoardPass &p, IniNumber *out) {
             // Fills source, clock and rate in one read, so this key must stay ahead of the
             // external-clock and sampling-rate keys that print them.
             p.board.ReadClock(p.m, ClockForm::Virtual, &p.source, &p.clock, &p.rate);
             return IniWord(out, p.source);
         }},
        // Only the external clock's frequency is kept; the value is needed for the rate anyway.
        {"ExternalClockValue", IniFormat::TwoDecimals,
         [](BoardPass &p, IniNumber *out) {
             IniReal(out, p.clock);
             return p.source == MIVEX_CLK_EXTERNAL;
         }},
        {"SamplingRate", IniFormat::TwoDecimals, [](BoardPass &p, IniNumber *out) { return IniReal(out, p.rate); }},
        {"ClockInv", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) {
             uint32_t inv = 0;
             p.srv.GetClkInv(p.m, &inv);
             return IniWord(out, inv);
         }},
    };
    static constexpr WriteKey kChannel[] = {
        {"GainDB%d", IniFormat::FourDecimals,
         [](BoardPass &p, IniNumber *out) {
             if (p.FixedRanges()) return false;
             double gain = 0.0;
             p.srv.GetGain(p.m, &gain, p.channel);
             // Rounds to whole dB with halves going up, despite the four decimals: 0.16 is saved
             // as 0 and -2.5 as -2. Loading the file therefore restores the rounded gain, not the
             // exact one.
             return IniReal(out, std::floor(gain + 0.5));
         }},
        {"InputRange%d", IniFormat::TwoDecimals,
         [](BoardPass &p, IniNumber *out) {
             if (!p.FixedRanges()) return false;
             double range = 0.0;
             p.srv.GetInpRange(p.m, &range, p.channel);
             return IniReal(out, range);
         }},
        {"Bias%d", IniFormat::FourDecimals,
         [](BoardPass &p, IniNumber *out) {
             // GetBias refuses on the other kinds, and without this test the initial 0.0 would be
             // saved as if it were a setting.
             if (!p.FixedRanges()) return false;
             double bias = 0.0;
             p.srv.GetBias(p.m, &bias, p.channel);
             return IniReal(out, bias);
         }},
        {"GainTuning%d", IniFormat::FourDecimals,
         [](BoardPass &p, IniNumber *out) {
             double tuning = 0.0;
             p.srv.GetGainTuning(p.m, &tuning, p.channel);
             return IniReal(out, tuning);
         }},
    };
    static constexpr WriteKey kTail[] = {
        {"StartSource", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) {
             // Loads the complete start mode once; the keys down to ReStart only print parts of
             // it, so this one must come first.
             p.srv.GetStartMode(p.m, &p.startMode);
             return IniWord(out, p.startMode.comparatorSource);
         }},
        {"StartInverting", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.inverting); }},
        {"StartLevel", IniFormat::TwoDecimals,
         [](BoardPass &p, IniNumber *out) { return IniReal(out, p.startMode.level); }},
        {"StartBaseSource", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.startSource); }},
        {"StartBaseInverting", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.startInverting); }},
        {"StartMode", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.startMode); }},
        {"StopSource", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.stopSource); }},
        {"StopInverting", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.stopInverting); }},
        {"ReStart", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) { return IniWord(out, p.startMode.base.restart); }},
        {"StartClkSl", IniFormat::Decimal,
         [](BoardPass &p, IniNumber *out) {
             // Read from the register, since the start mode loaded above is not where this select
             // is taken from.
             return IniWord(out, p.board.ReadField(p.m, p.board.AdcBlock(), adc_reg::kReg23, adc_reg::kStartClkSl));
         }},
    };

    return OnSettingsFile(path, section, platform::Profile::Access::Save, [&](platform::Profile &ini) {
        CAdcSrv::WriteSettingsKeys(m, ini, section);
        // A fresh pass starts with an empty startMode, and its clock fields are filled by the
        // ClockSource key.
        BoardPass pass{{*this, m, ini, section}, *this};
        RunIniSection(pass, kHead, kChannel, kTail);
        // The one result checked in this pass is the commit: a failed flush returns STATUS_FAILED,
        // while failures of single getters are not reported.
        return ini.Flush() ? STATUS_OK : STATUS_FAILED;
    });
}

} // namespace mivex
