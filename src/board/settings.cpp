// The board's settings keys: each pass runs the generic keys first and then the board's, over
// one open file that is read once and, for a save, committed once at the end.
#include <cmath>

#include "adc/ini_values.h"
#include "adc/rounding.h"
#include "board/mivex_srv.h"
#include "mivex/registers.hpp"
#include "mivex/settings_schema.hpp"

namespace mivex {

namespace {

// Master mode 3 (both masters) is stored as 1.
constexpr uint32_t kBothMasters = 3;
constexpr uint32_t kStoredBothMasters = 1;

namespace key = schema::key;

struct BoardPass : SettingsPass {
    CAdcMivexSrv &board;

    bool FixedRanges() const { return FieldGet(kInputKind, srv.Params()->SubType) == kKindFixedRanges; }
};

using ReadRow = IniReadRow<BoardPass>;
using WriteRow = IniWriteRow<BoardPass>;

} // namespace

MIVEX_STATUS CAdcMivexSrv::ReadSettings(CModule *m, const char *path, const char *section) {
    static constexpr ReadRow kHead[] = {
        // The start-clock select decides what the frequency of clock source 0 is.
        {{&key::kClockSource, &key::kStartClkSl, &key::kExternalClockValue, &key::kSamplingRate},
         [](BoardPass &p, const IniValue *v) {
             const uint32_t source = v[0].word;
             p.srv.SetClkSource(p.m, source);
             p.board.UpdateReg(p.m, p.board.AdcBlock(), adc_reg::kStartClkSl, v[1].word);
             double clock = v[2].real;
             p.srv.Params()->ExtClk = RoundWrapToU32(clock);
             p.srv.SetClkValue(p.m, source, &clock);
             double rate = v[3].real;
             p.srv.SetRate(p.m, &rate, source, clock);
         }},
        {{&key::kClockInv}, [](BoardPass &p, const IniValue *v) { p.srv.SetClkInv(p.m, v[0].word); }},
    };
    static constexpr ReadRow kChannel[] = {
        // A gain key present with an empty value is skipped; a missing one applies its default.
        {{&key::kGainDB},
         [](BoardPass &p, const IniValue *v) {
             if (p.FixedRanges() || v[0].length == 0) return;
             double gain = v[0].real;
             p.srv.SetGain(p.m, &gain, p.channel);
         }},
        {{&key::kInputRange},
         [](BoardPass &p, const IniValue *v) {
             if (!p.FixedRanges()) return;
             double range = v[0].real;
             p.srv.SetInpRange(p.m, &range, p.channel);
         }},
        {{&key::kBias},
         [](BoardPass &p, const IniValue *v) {
             double bias = v[0].real;
             p.srv.SetBias(p.m, &bias, p.channel);
         }},
        {{&key::kGainTuning},
         [](BoardPass &p, const IniValue *v) {
             double tuning = v[0].real;
             p.srv.SetGainTuning(p.m, &tuning, p.channel);
         }},
    };
    static constexpr ReadRow kTail[] = {
        // The generic start words stay as the generic pass left them.
        {{&key::kStartSource, &key::kStartInverting, &key::kStartLevel},
         [](BoardPass &p, const IniValue *v) {
             MivexStartMode mode{};
             mode.comparatorSource = v[0].word;
             mode.inverting = static_cast<int32_t>(v[1].word);
             mode.level = v[2].real;
             p.srv.CAdcSrv::GetStartMode(p.m, &mode.base);
             p.srv.SetStartMode(p.m, &mode);
         }},
    };
    static_assert(SamePass(kHead, kChannel, kTail, schema::kBoardReads), "the schema's board reads");

    return OnSettingsFile(path, section, platform::Profile::Access::Read, [&](platform::Profile &ini) {
        CAdcSrv::ReadSettingsKeys(m, ini, section);
        BoardPass pass{{*this, m, ini, section}, *this};
        RunIniSection(pass, kHead, kChannel, kTail, schema::kBoardReads);
        return STATUS_OK;
    });
}

MIVEX_STATUS CAdcMivexSrv::WriteSettings(CModule *m, const char *path, const char *section) {
    static constexpr WriteRow kHead[] = {
        {{&key::kCodeType}, [](BoardPass &p, IniNumber *out) { IniWord(out, p.srv.Params()->CodeType); }},
        {{&key::kMasterMode},
         [](BoardPass &p, IniNumber *out) {
             uint32_t mode = 0;
             p.srv.GetMaster(p.m, &mode);
             IniWord(out, mode == kBothMasters ? kStoredBothMasters : mode);
         }},
        // Only the external clock's frequency is kept.
        {{&key::kClockSource, &key::kExternalClockValue, &key::kSamplingRate},
         [](BoardPass &p, IniNumber *out) {
             uint32_t source = 0;
             double clock = 0.0, rate = 0.0;
             p.board.ReadClock(p.m, ClockForm::Virtual, &source, &clock, &rate);
             IniWord(&out[0], source);
             if (source == MIVEX_CLK_EXTERNAL) IniReal(&out[1], clock);
             IniReal(&out[2], rate);
         }},
        {{&key::kClockInv},
         [](BoardPass &p, IniNumber *out) {
             uint32_t inv = 0;
             p.srv.GetClkInv(p.m, &inv);
             IniWord(out, inv);
         }},
    };
    static constexpr WriteRow kChannel[] = {
        {{&key::kGainDB},
         [](BoardPass &p, IniNumber *out) {
             if (p.FixedRanges()) return;
             double gain = 0.0;
             p.srv.GetGain(p.m, &gain, p.channel);
             IniReal(out, std::floor(gain + 0.5));
         }},
        {{&key::kInputRange},
         [](BoardPass &p, IniNumber *out) {
             if (!p.FixedRanges()) return;
             double range = 0.0;
             p.srv.GetInpRange(p.m, &range, p.channel);
             IniReal(out, range);
         }},
        {{&key::kBias},
         [](BoardPass &p, IniNumber *out) {
             if (!p.FixedRanges()) return;
             double bias = 0.0;
             p.srv.GetBias(p.m, &bias, p.channel);
             IniReal(out, bias);
         }},
        {{&key::kGainTuning},
         [](BoardPass &p, IniNumber *out) {
             double tuning = 0.0;
             p.srv.GetGainTuning(p.m, &tuning, p.channel);
             IniReal(out, tuning);
         }},
    };
    static constexpr WriteRow kTail[] = {
        {{&key::kStartSource, &key::kStartInverting, &key::kStartLevel, &key::kStartBaseSource,
          &key::kStartBaseInverting, &key::kStartMode, &key::kStopSource, &key::kStopInverting, &key::kReStart},
         [](BoardPass &p, IniNumber *out) {
             MivexStartMode mode{};
             p.srv.GetStartMode(p.m, &mode);
             IniWord(&out[0], mode.comparatorSource);
             IniWord(&out[1], mode.inverting);
             IniReal(&out[2], mode.level);
             const AdcStartMode &b = mode.base;
             const int32_t fields[] = {b.startSource, b.startInverting, b.startMode,
                                       b.stopSource,  b.stopInverting,  b.restart};
             for (size_t i = 0; i < 6; ++i) IniWord(&out[3 + i], fields[i]);
         }},
        {{&key::kStartClkSl},
         [](BoardPass &p, IniNumber *out) {
             IniWord(out, p.board.ReadField(p.m, p.board.AdcBlock(), adc_reg::kStartClkSl));
         }},
    };
    static_assert(SamePass(kHead, kChannel, kTail, schema::kBoardWrites), "the schema's board writes");

    return OnSettingsFile(path, section, platform::Profile::Access::Save, [&](platform::Profile &ini) {
        CAdcSrv::WriteSettingsKeys(m, ini, section);
        BoardPass pass{{*this, m, ini, section}, *this};
        RunIniSection(pass, kHead, kChannel, kTail, schema::kBoardWrites);
        return ini.Flush() ? STATUS_OK : STATUS_FAILED;
    });
}

} // namespace mivex
