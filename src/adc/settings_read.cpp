// Reading the generic keys of a settings-file section: each row's keys are read (or their
// defaults taken) and applied through the service's operations in the table order. Keys,
// parsers and defaults are the schema's (mivex/settings_schema.hpp).
#include "adc/adc_srv.h"
#include "adc/ini_values.h"
#include "adc/rounding.h"
#include "mivex/registers.hpp"
#include "mivex/settings_schema.hpp"

namespace mivex {

namespace {

namespace key = schema::key;

struct ReadPass : SettingsPass {

    // File counts are samples per channel; the operations take 32-bit words of data.
    uint32_t ToWords(uint32_t samples) const { return SamplesToWords(samples, mask, format); }
    // A counter's enable key, then its count.
    void Counter(uint32_t n, const IniValue *v) {
        AdcCounter counter{static_cast<int32_t>(v[0].word), FieldGet(adc_reg::kCounterWords, ToWords(v[1].word))};
        srv.SetCnt(m, n, &counter);
    }
};

using Row = IniReadRow<ReadPass>;

int32_t Signed(const IniValue &v) { return static_cast<int32_t>(v.word); }

} // namespace

void CAdcSrv::ReadSettingsKeys(CModule *m, platform::Profile &ini, const char *section) {
    static constexpr Row kHead[] = {
        {{&key::kMasterMode}, [](ReadPass &p, const IniValue *v) { p.srv.SetMaster(p.m, v[0].word); }},
        {{&key::kChannelMask},
         [](ReadPass &p, const IniValue *v) {
             p.mask = v[0].word;
             p.srv.UpdateReg(p.m, p.srv.AdcBlock(), adc_reg::kChanMaskBits, v[0].word);
         }},
        // The clock's frequency goes with its source, and the rate with both.
        {{&key::kClockSource, &key::kBaseExternalClockValue, &key::kSamplingRate},
         [](ReadPass &p, const IniValue *v) {
             const uint32_t source = v[0].word;
             p.srv.CAdcSrv::SetClkSource(p.m, source);
             double clock = v[1].real;
             p.srv.Params()->BaseExtClk = RoundWrapToU32(clock);
             p.srv.CAdcSrv::SetClkValue(p.m, source, &clock);
             double rate = v[2].real;
             p.srv.CAdcSrv::SetRate(p.m, &rate, source, clock);
         }},
        {{&key::kDataFormat},
         [](ReadPass &p, const IniValue *v) {
             p.format = v[0].word;
             p.srv.UpdateReg(p.m, p.srv.AdcBlock(), adc_reg::kDataFormat, v[0].word);
         }},
        {{&key::kCodeType}, [](ReadPass &p, const IniValue *v) { p.srv.SetCodeType(p.m, v[0].word); }},
    };
    static constexpr Row kChannel[] = {
        {{&key::kBias},
         [](ReadPass &p, const IniValue *v) {
             double bias = v[0].real;
             p.srv.CAdcSrv::SetBias(p.m, &bias, p.channel);
         }},
        {{&key::kInputResistance},
         [](ReadPass &p, const IniValue *v) { p.srv.CAdcSrv::SetInpResist(p.m, v[0].word, p.channel); }},
        {{&key::kDcCoupling},
         [](ReadPass &p, const IniValue *v) { p.srv.CAdcSrv::SetDcCoupling(p.m, v[0].word, p.channel); }},
        {{&key::kInpFilter},
         [](ReadPass &p, const IniValue *v) { p.srv.CAdcSrv::SetInpFilter(p.m, v[0].word, p.channel); }},
    };
    static constexpr Row kTail[] = {
        {{&key::kStartBaseSource, &key::kStartBaseInverting, &key::kStartMode, &key::kStopSource, &key::kStopInverting,
          &key::kReStart},
         [](ReadPass &p, const IniValue *v) {
             AdcStartMode start{Signed(v[0]), Signed(v[1]), Signed(v[2]), Signed(v[3]), Signed(v[4]), Signed(v[5])};
             p.srv.CAdcSrv::SetStartMode(p.m, &start);
         }},
        {{&key::kIsPreTriggerMode, &key::kPreTriggerSamples},
         [](ReadPass &p, const IniValue *v) {
             AdcPretrigMode pretrig = PretrigFromMode(v[0].word);
             pretrig.size = p.ToWords(v[1].word);
             p.srv.SetPretrigMode(p.m, &pretrig);
         }},
        {{&key::kStartDelayEnable, &key::kStartDelayCounter}, [](ReadPass &p, const IniValue *v) { p.Counter(0, v); }},
        {{&key::kAcquiredSampleEnable, &key::kAcquiredSampleCounter},
         [](ReadPass &p, const IniValue *v) { p.Counter(1, v); }},
        {{&key::kSkipSampleEnable, &key::kSkipSampleCounter}, [](ReadPass &p, const IniValue *v) { p.Counter(2, v); }},
        {{&key::kTitleEnable, &key::kTitleSize},
         [](ReadPass &p, const IniValue *v) {
             AdcTitleMode title{Signed(v[0]), v[1].word};
             p.srv.SetTitleMode(p.m, &title);
         }},
        {{&key::kTitleData},
         [](ReadPass &p, const IniValue *v) {
             uint32_t data = v[0].word;
             p.srv.SetTitleData(p.m, &data);
         }},
    };
    static_assert(SamePass(kHead, kChannel, kTail, schema::kGenericReads), "the schema's generic reads");

    ReadPass pass{{*this, m, ini, section}};
    RunIniSection(pass, kHead, kChannel, kTail, schema::kGenericReads);
}

MIVEX_STATUS CAdcSrv::ReadSettings(CModule *m, const char *path, const char *section) {
    return OnSettingsFile(path, section, platform::Profile::Access::Read, [&](platform::Profile &ini) {
        ReadSettingsKeys(m, ini, section);
        // The key functions drop the status of the operations they call, so a refused setting does
        // not stop the pass or change this result.
        return STATUS_OK;
    });
}

} // namespace mivex
