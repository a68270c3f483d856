// Reading the generic keys of a settings-file section: each key is read (or its default
// taken) and applied through the service's operations in the table order.
#include "adc/adc_srv.h"
#include "adc/ini_values.h"
#include "adc/rounding.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

// State carried from key to key. An operation that needs several keys runs at the last of them,
// with the values the earlier keys left here, so the table order is part of the logic.
struct ReadPass : SettingsPass {

    // File counts are samples per channel; the operations take 32-bit words of data.
    uint32_t ToWords(uint32_t samples) const { return SamplesToWords(samples, mask, format); }
    // Applies counter n with the enable flag that the key just before it stored. One counter
    // record serves all three counters, so each enable key must stand directly before its count
    // key. The conversion to words relies on mask and format, which the head keys have set by
    // then.
    void Count(uint32_t n, const IniValue &v) {
        counter.count = FieldGet(adc_reg::kCounterWords, ToWords(v.word));
        // SetCnt gets the record by pointer and may rewrite its count; the next Count call
        // overwrites that member anyway.
        srv.SetCnt(m, n, &counter);
    }
};

using Key = IniReadKey<ReadPass>;

} // namespace

// Programs the device while the section is being read, one key after another. ChannelMask and
// DataFormat must come before the sample counts, and ClockSource before the clock value and the
// rate, because later entries use what those left in the pass.
void CAdcSrv::ReadSettingsKeys(CModule *m, platform::Profile &ini, const char *section) {
    static constexpr Key kHead[] = {
        {"MasterMode", IniParser::Atoi, "1", [](ReadPass &p, const IniValue &v) { p.srv.SetMaster(p.m, v.word); }},
        {"ChannelMask", IniParser::Strtol, "1",
         [](ReadPass &p, const IniValue &v) {
             // The mask is kept as read from the file for the later size conversions, while the
             // register takes just the bits of kChanMaskBits.
             p.mask = v.word;
             p.srv.UpdateReg(p.m, p.srv.AdcBlock(), adc_reg::kChanMask, adc_reg::kChanMaskBits, v.word);
         }},
        {"ClockSource", IniParser::Strtol, "1",
         [](ReadPass &p, const IniValue &v) {
             // Kept because both the base clock and the sampling rate are set for a given source.
             p.source = v.word;
             p.srv.CAdcSrv::SetClkSource(p.m, p.source);
         }},
        {"BaseExternalClockValue", IniParser::Atof, "100000.0",
         [](ReadPass &p, const IniValue &v) {
             p.clock = v.real;
             // Stored before SetClkValue is handed a pointer to p.clock, so the parameter holds
             // the file's value rounded to a whole number: 99999.6 becomes 100000.
             p.srv.Params()->BaseExtClk = RoundWrapToU32(p.clock);
             p.srv.CAdcSrv::SetClkValue(p.m, p.source, &p.clock);
         }},
        {"SamplingRate", IniParser::Atof, "100000.0",
         [](ReadPass &p, const IniValue &v) {
             // SetRate takes a pointer, so it gets a local copy; p.clock is passed as SetClkValue
             // left it.
             double rate = v.real;
             p.srv.CAdcSrv::SetRate(p.m, &rate, p.source, p.clock);
         }},
        {"DataFormat", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) {
             // ToWords needs the format for every sample count in the tail table.
             p.format = v.word;
             p.srv.UpdateReg(p.m, p.srv.AdcBlock(), adc_reg::kFormat, adc_reg::kDataFormat, v.word);
         }},
        {"CodeType", IniParser::Atoi, "0", [](ReadPass &p, const IniValue &v) { p.srv.SetCodeType(p.m, v.word); }},
    };
    static constexpr Key kChannel[] = {
        {"Bias%d", IniParser::Atof, "0.0",
         [](ReadPass &p, const IniValue &v) {
             double bias = v.real;
             p.srv.CAdcSrv::SetBias(p.m, &bias, p.channel);
         }},
        {"InputResistance%d", IniParser::Atoi, "1",
         [](ReadPass &p, const IniValue &v) { p.srv.CAdcSrv::SetInpResist(p.m, v.word, p.channel); }},
        {"DcCoupling%d", IniParser::Atoi, "1",
         [](ReadPass &p, const IniValue &v) { p.srv.CAdcSrv::SetDcCoupling(p.m, v.word, p.channel); }},
        {"InpFilter%d", IniParser::Atoi, "1",
         [](ReadPass &p, const IniValue &v) { p.srv.CAdcSrv::SetInpFilter(p.m, v.word, p.channel); }},
    };
    // The start keys only fill p.start until ReStart, and the pretrigger, counter and title groups
    // likewise collect values first. Moving a key past the one that applies its group would
    // program the old value.
    static constexpr Key kTail[] = {
        {"StartBaseSource", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.start.startSource = static_cast<int32_t>(v.word); }},
        {"StartBaseInverting", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.start.startInverting = static_cast<int32_t>(v.word); }},
        {"StartMode", IniParser::Atoi, "1",
         [](ReadPass &p, const IniValue &v) { p.start.startMode = static_cast<int32_t>(v.word); }},
        {"StopSource", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.start.stopSource = static_cast<int32_t>(v.word); }},
        {"StopInverting", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.start.stopInverting = static_cast<int32_t>(v.word); }},
        {"ReStart", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) {
             p.start.restart = static_cast<int32_t>(v.word);
             // Last of the six start keys, so the record is complete here. The record travels as a
             // void pointer and CAdcMivexSrv passes its own SetStartMode a different type, so the
             // call names the CAdcSrv version that casts to AdcStartMode.
             p.srv.CAdcSrv::SetStartMode(p.m, &p.start);
         }},
        {"IsPreTriggerMode", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.pretrig = PretrigFromMode(v.word); }},
        {"PreTriggerSamples", IniParser::Atoi, "16",
         [](ReadPass &p, const IniValue &v) {
             // IsPreTriggerMode replaces the whole pretrig record, so the size has to be filled in
             // after it.
             p.pretrig.size = p.ToWords(v.word);
             p.srv.SetPretrigMode(p.m, &p.pretrig);
         }},
        {"StartDelayEnable", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.counter.enable = static_cast<int32_t>(v.word); }},
        {"StartDelayCounter", IniParser::Atoi, "0", [](ReadPass &p, const IniValue &v) { p.Count(0, v); }},
        {"AcquiredSampleEnable", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.counter.enable = static_cast<int32_t>(v.word); }},
        {"AcquiredSampleCounter", IniParser::Atoi, "0", [](ReadPass &p, const IniValue &v) { p.Count(1, v); }},
        {"SkipSampleEnable", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.counter.enable = static_cast<int32_t>(v.word); }},
        {"SkipSampleCounter", IniParser::Atoi, "0", [](ReadPass &p, const IniValue &v) { p.Count(2, v); }},
        {"TitleEnable", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) { p.title.enable = static_cast<int32_t>(v.word); }},
        {"TitleSize", IniParser::Atoi, "0",
         [](ReadPass &p, const IniValue &v) {
             // Unlike the counts, the title size is not passed through ToWords: it goes to
             // SetTitleMode as it stands in the file.
             p.title.size = v.word;
             p.srv.SetTitleMode(p.m, &p.title);
         }},
        {"TitleData", IniParser::Strtol, "0",
         [](ReadPass &p, const IniValue &v) {
             uint32_t data = v.word;
             p.srv.SetTitleData(p.m, &data);
         }},
    };

    ReadPass pass{{*this, m, ini, section}};
    RunIniSection(pass, kHead, kChannel, kTail);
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
