// Writing the generic keys of a settings-file section from the service's current state, in
// the table order; the section is committed once at the end. Keys and formats are the
// schema's (mivex/settings_schema.hpp).
#include "adc/adc_srv.h"
#include "adc/constants.h"
#include "adc/ini_values.h"
#include "mivex/registers.hpp"
#include "mivex/settings_schema.hpp"

namespace mivex {

namespace {

namespace key = schema::key;

struct WritePass : SettingsPass {

    uint32_t ToSamples(uint32_t words) const { return WordsToSamples(words, mask, format); }
    // A counter's enable, then its count.
    void Counter(uint32_t n, IniNumber *out) {
        AdcCounter counter{};
        srv.GetCnt(m, n, &counter);
        IniWord(&out[0], counter.enable);
        IniWord(&out[1], ToSamples(counter.count));
    }
};

using Row = IniWriteRow<WritePass>;

} // namespace

void CAdcSrv::WriteSettingsKeys(CModule *m, platform::Profile &ini, const char *section) {
    static constexpr Row kHead[] = {
        {{&key::kMasterMode},
         [](WritePass &p, IniNumber *out) {
             uint32_t mode = 0;
             p.srv.GetMaster(p.m, &mode);
             IniWord(out, mode);
         }},
        {{&key::kChannelMask},
         [](WritePass &p, IniNumber *out) {
             p.mask = p.srv.ReadField(p.m, p.srv.AdcBlock(), adc_reg::kChanMaskBits);
             IniWord(out, p.mask);
         }},
        // The base clocks of sources 1 and 2 are fixed by the base module: only other sources'
        // values are kept in the file.
        {{&key::kClockSource, &key::kBaseExternalClockValue, &key::kSamplingRate},
         [](WritePass &p, IniNumber *out) {
             uint32_t source = 0;
             double clock = 0.0, rate = 0.0;
             p.srv.ReadClock(p.m, ClockForm::Generic, &source, &clock, &rate);
             IniWord(&out[0], source);
             if (source != MIVEX_CLK_GEN0 && source != MIVEX_CLK_GEN1) IniReal(&out[1], clock);
             IniReal(&out[2], rate);
         }},
        {{&key::kDataFormat},
         [](WritePass &p, IniNumber *out) {
             p.format = p.srv.ReadField(p.m, p.srv.AdcBlock(), adc_reg::kDataFormat);
             IniWord(out, p.format);
         }},
        {{&key::kCodeType},
         [](WritePass &p, IniNumber *out) {
             uint32_t code = 0;
             p.srv.GetCodeType(p.m, &code);
             IniWord(out, code);
         }},
    };
    static constexpr Row kChannel[] = {
        {{&key::kInputRange},
         [](WritePass &p, IniNumber *out) { IniReal(out, MillivoltsToVolts(p.srv.Params()->InpRange)); }},
        // Without a range the bias cannot be expressed in volts: the key keeps its old value.
        {{&key::kBias},
         [](WritePass &p, IniNumber *out) {
             double bias = 0.0;
             if (p.srv.CAdcSrv::GetBias(p.m, &bias, p.channel) == STATUS_OK) IniReal(out, bias);
         }},
        {{&key::kInputResistance},
         [](WritePass &p, IniNumber *out) {
             uint32_t v = 0;
             p.srv.CAdcSrv::GetInpResist(p.m, &v, p.channel);
             IniWord(out, v);
         }},
        {{&key::kDcCoupling},
         [](WritePass &p, IniNumber *out) {
             uint32_t v = 0;
             p.srv.CAdcSrv::GetDcCoupling(p.m, &v, p.channel);
             IniWord(out, v);
         }},
        {{&key::kInpFilter},
         [](WritePass &p, IniNumber *out) {
             uint32_t v = 0;
             p.srv.CAdcSrv::GetInpFilter(p.m, &v, p.channel);
             IniWord(out, v);
         }},
    };
    static constexpr Row kTail[] = {
        {{&key::kStartBaseSource, &key::kStartBaseInverting, &key::kStartMode, &key::kStopSource, &key::kStopInverting,
          &key::kReStart},
         [](WritePass &p, IniNumber *out) {
             AdcStartMode start{};
             p.srv.CAdcSrv::GetStartMode(p.m, &start);
             const int32_t fields[] = {start.startSource, start.startInverting, start.startMode,
                                       start.stopSource,  start.stopInverting,  start.restart};
             for (int32_t f : fields) IniWord(out++, f);
         }},
        {{&key::kIsPreTriggerMode, &key::kPreTriggerSamples},
         [](WritePass &p, IniNumber *out) {
             AdcPretrigMode pretrig{};
             p.srv.GetPretrigMode(p.m, &pretrig);
             IniWord(&out[0], ModeFromPretrig(pretrig));
             IniWord(&out[1], p.ToSamples(pretrig.size));
         }},
        {{&key::kStartDelayEnable, &key::kStartDelayCounter}, [](WritePass &p, IniNumber *out) { p.Counter(0, out); }},
        {{&key::kAcquiredSampleEnable, &key::kAcquiredSampleCounter},
         [](WritePass &p, IniNumber *out) { p.Counter(1, out); }},
        {{&key::kSkipSampleEnable, &key::kSkipSampleCounter}, [](WritePass &p, IniNumber *out) { p.Counter(2, out); }},
        {{&key::kTitleEnable, &key::kTitleSize},
         [](WritePass &p, IniNumber *out) {
             AdcTitleMode title{};
             p.srv.GetTitleMode(p.m, &title);
             IniWord(&out[0], title.enable);
             IniWord(&out[1], title.size);
         }},
        {{&key::kTitleData},
         [](WritePass &p, IniNumber *out) {
             uint32_t data = 0;
             p.srv.GetTitleData(p.m, &data);
             IniWord(out, data);
         }},
    };
    static_assert(SamePass(kHead, kChannel, kTail, schema::kGenericWrites), "the schema's generic writes");

    WritePass pass{{*this, m, ini, section}};
    RunIniSection(pass, kHead, kChannel, kTail, schema::kGenericWrites);
}

// A save that cannot be committed reports STATUS_FAILED; the file is then left as it was. A
// section name that no file line can hold is refused.
MIVEX_STATUS CAdcSrv::WriteSettings(CModule *m, const char *path, const char *section) {
    return OnSettingsFile(path, section, platform::Profile::Access::Save, [&](platform::Profile &ini) {
        WriteSettingsKeys(m, ini, section);
        // Flush comes after the last key because it is what commits them. Its result is the one
        // failure this function reports itself; failures of the getters do not reach this point.
        return ini.Flush() ? STATUS_OK : STATUS_FAILED;
    });
}

} // namespace mivex
