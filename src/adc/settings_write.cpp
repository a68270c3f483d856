// Writing the generic keys of a settings-file section from the service's current state, in
// the table order; the section is committed once at the end.
#include "adc/adc_srv.h"
#include "adc/constants.h"
#include "adc/ini_values.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

// State shared by the keys of one save. The first key of a group reads the whole record from the
// service, and the following keys format members of that record without another read.
struct WritePass : SettingsPass {

    // The way back from ToWords in the reading pass. It is valid only after the ChannelMask and
    // DataFormat keys have filled mask and format.
    uint32_t ToSamples(uint32_t words) const { return WordsToSamples(words, mask, format); }
    // Reads counter n as a whole, gives its enable flag to the current key and leaves the count in
    // the pass for the key that follows. The enable key must therefore come directly before its
    // count key.
    bool Counter(uint32_t n, IniNumber *out) {
        // GetCnt leaves the record untouched when it refuses a counter number, and its status is
        // not looked at here. A fresh record keeps the previous counter's values from being
        // written under this counter's keys.
        counter = AdcCounter{};
        srv.GetCnt(m, n, &counter);
        return IniWord(out, counter.enable);
    }
};

using Key = IniWriteKey<WritePass>;

} // namespace

// Each key function puts its number in out and returns whether the key is to be written. Functions
// also leave values in the pass for later keys, so entries cannot be reordered freely: mask,
// format and clock are read in the head table and used further down.
void CAdcSrv::WriteSettingsKeys(CModule *m, platform::Profile &ini, const char *section) {
    static constexpr Key kHead[] = {
        {"MasterMode", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // If GetMaster leaves mode alone, 0 is what goes into the file, since its status is
             // ignored.
             uint32_t mode = 0;
             p.srv.GetMaster(p.m, &mode);
             return IniWord(out, mode);
         }},
        {"ChannelMask", IniFormat::Hex,
         [](WritePass &p, IniNumber *out) {
             // Read from the register rather than from a stored setting, so the file gets the bits
             // the device holds. The tail table's size conversions use this value too.
             p.mask = p.srv.ReadField(p.m, p.srv.AdcBlock(), adc_reg::kChanMask, adc_reg::kChanMaskBits);
             return IniWord(out, p.mask);
         }},
        {"ClockSource", IniFormat::Hex,
         [](WritePass &p, IniNumber *out) {
             // One call fills source, clock and rate together, so the next two keys describe the
             // same reading of the clock.
             p.srv.ReadClock(p.m, ClockForm::Generic, &p.source, &p.clock, &p.rate);
             return IniWord(out, p.source);
         }},
        // The base clocks of sources 1 and 2 are fixed by the base module: only other sources'
        // values are kept in the file. The value is needed for the rate in every case.
        {"BaseExternalClockValue", IniFormat::TwoDecimals,
         [](WritePass &p, IniNumber *out) {
             IniReal(out, p.clock);
             return p.source != MIVEX_CLK_GEN0 && p.source != MIVEX_CLK_GEN1;
         }},
        {"SamplingRate", IniFormat::TwoDecimals, [](WritePass &p, IniNumber *out) { return IniReal(out, p.rate); }},
        {"DataFormat", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // Must be read before the tail table, where ToSamples uses it for the pretrigger size
             // and the counts.
             p.format = p.srv.ReadField(p.m, p.srv.AdcBlock(), adc_reg::kFormat, adc_reg::kDataFormat);
             return IniWord(out, p.format);
         }},
        {"CodeType", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             uint32_t code = 0;
             p.srv.GetCodeType(p.m, &code);
             return IniWord(out, code);
         }},
    };
    static constexpr Key kChannel[] = {
        {"InputRange%d", IniFormat::TwoDecimals,
         [](WritePass &p, IniNumber *out) { return IniReal(out, MillivoltsToVolts(p.srv.Params()->InpRange)); }},
        // Without a range the bias cannot be expressed in volts: the key keeps its old value.
        {"Bias%d", IniFormat::FourDecimals,
         [](WritePass &p, IniNumber *out) {
             double bias = 0.0;
             // Any status other than STATUS_OK skips the key, so the 0.0 set above is not written
             // as if it were a measured bias.
             if (p.srv.CAdcSrv::GetBias(p.m, &bias, p.channel) != STATUS_OK) return false;
             return IniReal(out, bias);
         }},
        {"InputResistance%d", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // The getter's status is not checked; the initial 0 stands if it leaves v alone.
             uint32_t v = 0;
             p.srv.CAdcSrv::GetInpResist(p.m, &v, p.channel);
             return IniWord(out, v);
         }},
        {"DcCoupling%d", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             uint32_t v = 0;
             p.srv.CAdcSrv::GetDcCoupling(p.m, &v, p.channel);
             return IniWord(out, v);
         }},
        {"InpFilter%d", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             uint32_t v = 0;
             p.srv.CAdcSrv::GetInpFilter(p.m, &v, p.channel);
             return IniWord(out, v);
         }},
    };
    static constexpr Key kTail[] = {
        {"StartBaseSource", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // Fills the record for all six start keys. GetStartMode takes a void pointer and
             // casts it, so the qualified call makes sure the version that expects an AdcStartMode
             // is used for p.start.
             p.srv.CAdcSrv::GetStartMode(p.m, &p.start);
             return IniWord(out, p.start.startSource);
         }},
        {"StartBaseInverting", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.start.startInverting); }},
        {"StartMode", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return IniWord(out, p.start.startMode); }},
        {"StopSource", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.start.stopSource); }},
        {"StopInverting", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.start.stopInverting); }},
        {"ReStart", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return IniWord(out, p.start.restart); }},
        {"IsPreTriggerMode", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // Fetches the mode flags and the size together. The size is in 32-bit words, and the
             // PreTriggerSamples key converts it to samples per channel.
             p.srv.GetPretrigMode(p.m, &p.pretrig);
             return IniWord(out, ModeFromPretrig(p.pretrig));
         }},
        {"PreTriggerSamples", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.ToSamples(p.pretrig.size)); }},
        {"StartDelayEnable", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return p.Counter(0, out); }},
        {"StartDelayCounter", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.ToSamples(p.counter.count)); }},
        {"AcquiredSampleEnable", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return p.Counter(1, out); }},
        {"AcquiredSampleCounter", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.ToSamples(p.counter.count)); }},
        {"SkipSampleEnable", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return p.Counter(2, out); }},
        {"SkipSampleCounter", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) { return IniWord(out, p.ToSamples(p.counter.count)); }},
        {"TitleEnable", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             // The TitleSize key takes its value from this same record. It is written without
             // ToSamples, matching the reading side, which does not convert it either.
             p.srv.GetTitleMode(p.m, &p.title);
             return IniWord(out, p.title.enable);
         }},
        {"TitleSize", IniFormat::Decimal, [](WritePass &p, IniNumber *out) { return IniWord(out, p.title.size); }},
        {"TitleData", IniFormat::Decimal,
         [](WritePass &p, IniNumber *out) {
             uint32_t data = 0;
             p.srv.GetTitleData(p.m, &data);
             return IniWord(out, data);
         }},
    };

    // A new pass for each save, so nothing cached from an earlier one can reach the file.
    WritePass pass{{*this, m, ini, section}};
    RunIniSection(pass, kHead, kChannel, kTail);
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
