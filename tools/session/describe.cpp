// describe: what each setting means on this board and input kind, and where it goes.
#include "session.h"

namespace mivexctl {
namespace {

struct Facts {
    uint32_t inputKind;
    double minRate;
    double maxRate;
    uint32_t nominalMv;
};

std::string Hz(double v) { return FormatValue(Unit::Hz, v); }

// The legal values of a setting, in words.
std::string Legal(const Setting &s, const Facts &f) {
    const std::string name = s.name;
    const bool fixed = f.inputKind == 0;
    if (name == "range")
        return fixed ? "one of the fixed ranges (10, 2, 0.5, 0.1 V unless the description says otherwise): the "
                       "smallest not below the request, else the largest"
                     : "nominal range " + std::to_string(f.nominalMv) + " mV / the gain as a ratio; set through the " +
                           "gain in dB (see gain)";
    if (name == "gain") {
        if (fixed) return "a plain ratio: nominal range " + std::to_string(f.nominalMv) + " mV / input range";
        if (f.inputKind == 1) return "-37 to 20 dB, quantised by the amplifier DAC (0 dB gives 0.162 dB)";
        if (f.inputKind == 2) return "-4 to 20 dB, whole dB steps (truncated toward zero)";
        return "none on this input kind";
    }
    if (name == "bias")
        return fixed ? "about -2 to +2 times the input range, steps of range/640" : "none on this input kind";
    if (name == "gain-tuning") return "-10 to 9.921875 in steps of 0.078125";
    if (name == "clock-source")
        return "none 0x0, gen0 0x1, gen1 0x2 (the submodule's generators), ext 0x81 (external input); other codes give "
               "no clock";
    if (name == "clock")
        return "Hz, settable only with clock-source ext (0x81), rounded to whole Hz; the generators report their fixed "
               "frequency";
    if (name == "rate")
        return Hz(f.minRate) + " to " + Hz(f.maxRate) +
               ": the clock divided by 1, 2, 4, 8 or 16, the nearest (no divider below 1 MHz or the minimum)";
    if (name == "divider") return "1, 2, 4, 8 or 16 (read only: clock / rate)";
    if (name == "chan-mask") return "bits 0-15, one a channel: 0x1, 0x2, 0x3 on this board";
    if (name == "master") return "0 to 3 (bit 0: master in the ADC block, bit 1: in the main block)";
    if (name == "format") return "0 to 255 (8 bits): 0 for 2 bytes a sample, else bytes a sample";
    if (name == "comparator-source")
        return "ch0 0, ch1 1 (level in volts of that channel), 2 to 7 the other start inputs (level in volts of the "
               "threshold DAC)";
    if (name == "comparator-level")
        return "within the range of the watched channel (sources 0, 1) or the threshold DAC's +-2.5 V, 256 steps";
    if (name == "start-base-source" || name == "stop-source")
        return "0 to 31 (5 bits); a submodule that is not master gets start source 4 (follow the base module)";
    if (name == "pretrig-size" || name == "delay-count" || name == "acq-count" || name == "skip-count")
        return "32-bit words; the settings file keeps samples per channel (words x 4 / bytes a sample / channels), "
               "counters to 16 bits of words";
    if (name == "title-size") return "32-bit words";
    if (name == "title-data") return "any 32-bit word";
    if (s.unit == Unit::Flag) return "0 or 1";
    return "a 32-bit word";
}

std::string IniKeyText(const Setting &s, uint32_t inputKind) {
    std::string key = s.iniKey;
    if (key.empty()) return "not saved";
    if (key == "InputRange%d" && inputKind != 0) return "not saved on this input kind (GainDB%d instead)";
    if (key == "GainDB%d" && inputKind == 0) return "not saved on this input kind (InputRange%d instead)";
    if (key == "Bias%d" && inputKind != 0) return "not saved on this input kind";
    if (key == "ExternalClockValue") return key + " (with clock-source 0x81)";
    return key;
}

} // namespace

void Session::Describe(const Step &step, StepResult *out) {
    DescribeResult &r = out->body.emplace<DescribeResult>();
    if (!Usable(out)) return;
    const mivex::client::Result<AdcConfig> c = service_->Config();
    const Facts facts{inputKind_, static_cast<double>(c.value.minRate), static_cast<double>(c.value.maxRate),
                      c.value.inpRange};
    r.described = true;
    r.inputKind = inputKind_;
    r.channels = channels_;
    for (const Setting &s : Settings()) {
        if (step.setting != nullptr && step.setting != &s) continue;
        DescribedSetting d{&s, Legal(s, facts), {}, IniKeyText(s, inputKind_)};
        for (uint32_t ch = 0; ch < (s.perChannel ? channels_ : 1); ++ch) d.values.push_back(s.get(*service_, ch));
        r.settings.push_back(std::move(d));
    }
}

} // namespace mivexctl
