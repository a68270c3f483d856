/*
 * Builds the base environment and the ADC description by laying one source over another. The Read
 * functions turn the parameter list into plain records in which a reserved value means "leave
 * alone", and the Merge functions start from the defaults, copy in the ID records that were found
 * and then apply the list through Override and OverrideTable. The order of these steps decides
 * which source wins. SerialMatches and FormatIdentity stand apart and only compare or print the
 * identity.
 */
#include "side/description.h"

#include <cstdio>

#include "service/text.h"

namespace mivex {

namespace {

constexpr uint32_t kSubTypeIdentityFlag = 0x100;
constexpr uint16_t kIdentityTypeA = 600;
constexpr uint16_t kIdentityTypeB = 601;
constexpr uint16_t kNoTableValue = 0xFFFF;

// Calibration table index of range r, channel c and input-mode bits a, b; the key spells the
// digits b, a, c, r.
void CalKey(char *out, size_t size, const char *prefix, size_t index) {
    // Index 22 is binary 10110, so b = 1, a = 0, c = 1 and r = 2, and the key ends in 1012.
    std::snprintf(out, size, "%s%u%u%u%u", prefix, static_cast<unsigned>((index >> 4) & 1),
                  static_cast<unsigned>((index >> 3) & 1), static_cast<unsigned>((index >> 2) & 1),
                  static_cast<unsigned>(index & 3));
}

void ReadTable(const ParamEntry *entries, int32_t count, const char *prefix, int16_t (&table)[kCalEntries]) {
    char key[32];
    for (size_t i = 0; i < kCalEntries; ++i) {
        CalKey(key, sizeof key, prefix, i);
        // Narrowing turns a looked-up -1 into 0xFFFF, the mark that OverrideTable skips.
        table[i] = static_cast<int16_t>(LookupNumber(entries, count, key));
    }
}

// A looked-up value replaces the field unless it is -1 (the source holds no value).
void Override(uint32_t &field, int32_t value) {
    // Zero is a real value and does replace: an "adccnt" of 0 turns the default 2 into 0, and
    // CreateServices then adds no ADC service.
    if (value != -1) field = static_cast<uint32_t>(value);
}

void OverrideTable(int16_t (&field)[kCalEntries], const int16_t (&values)[kCalEntries]) {
    for (size_t i = 0; i < kCalEntries; ++i) {
        // The cast is needed: a plain int16_t would be promoted to -1 and never equal 0xFFFF. A
        // listed deviation of -1 therefore counts as no value.
        if (static_cast<uint16_t>(values[i]) != kNoTableValue) field[i] = values[i];
    }
}

} // namespace

// The tables have no initialisers in the class, so they are filled here, with the same 10000 and 0
// that an ADC record without tables yields.
AdcDescription::AdcDescription() {
    for (size_t i = 0; i < kCalEntries; ++i) {
        rangeCal[i] = 10000;
        biasCal[i] = 0;
    }
}

BaseParams ReadBaseParams(const ParamEntry *entries, int32_t count) {
    BaseParams p;
    p.pid = LookupNumber(entries, count, "pid");
    p.wyn = LookupNumber(entries, count, "wyn");
    p.ver = LookupNumber(entries, count, "ver");
    p.refGen1 = LookupNumber(entries, count, "refgen1");
    p.refGen2 = LookupNumber(entries, count, "refgen2");
    p.sysRefGen = LookupNumber(entries, count, "sysrefgen");
    p.extClk = LookupNumber(entries, count, "extclk");
    p.refPvs = LookupNumber(entries, count, "refpvs");
    return p;
}

SubmoduleParams ReadSubmoduleParams(const ParamEntry *entries, int32_t count) {
    SubmoduleParams p;
    LookupText(entries, count, "dlgtype", p.dlgType, sizeof p.dlgType);
    p.adcCount = LookupNumber(entries, count, "adccnt");
    p.subType = LookupNumber(entries, count, "subtype");
    p.refGen0 = LookupNumber(entries, count, "refgen0");
    // ReadBaseParams looks up the same key, so when both get one list, a single "refgen1" sets the
    // clock in both records.
    p.refGen1 = LookupNumber(entries, count, "refgen1");
    char key[32];
    for (size_t i = 0; i < 4; ++i) {
        std::snprintf(key, sizeof key, "range%u", static_cast<unsigned>(i));
        p.ranges[i] = LookupNumber(entries, count, key);
    }
    ReadTable(entries, count, "rangedeviation", p.rangeCal);
    ReadTable(entries, count, "biasdeviation", p.biasCal);
    p.bits = LookupNumber(entries, count, "bits");
    p.encoding = LookupNumber(entries, count, "encoding");
    p.minRate = LookupNumber(entries, count, "minrate");
    p.maxRate = LookupNumber(entries, count, "maxrate");
    p.inpRange = LookupNumber(entries, count, "inprange");
    p.fifoSize = LookupNumber(entries, count, "adcfifosize");
    p.version = LookupNumber(entries, count, "version");
    return p;
}

bool SerialMatches(int32_t serial, const BaseParams *params) {
    // Only two real numbers can disagree: serial 5 passes with pid 0 and fails with pid 6.
    if (params == nullptr || serial == -1 || params->pid == -1 || params->pid == 0) return true;
    return params->pid == serial;
}

void FormatIdentity(char *out, size_t size, uint32_t type, uint32_t version, int32_t serial) {
    // The serial is printed as unsigned, so a missing one, -1, appears as pid=0xFFFFFFFF.
    std::snprintf(out, size, "type=0x%X\nversion=0x%X\npid=0x%X\n", static_cast<unsigned>(type),
                  static_cast<unsigned>(version), static_cast<unsigned>(serial));
}

BaseEnvironment MergeBaseEnvironment(const IdBaseClocks &clocks, const BaseParams *params) {
    BaseEnvironment env;
    // The clock record carries three of the five fields; sysRefGen and extClk keep their defaults
    // unless the list sets them.
    if (clocks.found) {
        env.refGen1 = clocks.refGen1;
        env.refGen2 = clocks.refGen2;
        env.refPvs = clocks.refPvs;
    }
    if (params != nullptr) {
        Override(env.refGen1, params->refGen1);
        Override(env.refGen2, params->refGen2);
        Override(env.sysRefGen, params->sysRefGen);
        Override(env.extClk, params->extClk);
        Override(env.refPvs, params->refPvs);
    }
    return env;
}

AdcDescription MergeAdcDescription(const IdDescriptionScan &scan, const SubmoduleParams *params) {
    AdcDescription d;
    const uint32_t identityVersion = scan.identity.found ? scan.identity.version : kDefaultIdentityVersion;
    if (scan.adc.found) {
        d.adcCount = scan.adc.adcCount;
        d.subType = scan.adc.subType;
        // The record's subtype is a single byte, so adding 0x100 leaves it readable below the
        // flag: subtype 3 becomes 0x103. A "subtype" in the list later replaces the whole sum,
        // flag included.
        if (scan.identity.found && (scan.identity.type == kIdentityTypeA || scan.identity.type == kIdentityTypeB))
            d.subType += kSubTypeIdentityFlag;
        d.refGen0 = scan.adc.refGen0;
        d.refGen1 = scan.adc.refGen1;
        for (size_t i = 0; i < 4; ++i) d.ranges[i] = scan.adc.ranges[i];
        for (size_t i = 0; i < kCalEntries; ++i) {
            d.rangeCal[i] = scan.adc.rangeCal[i];
            d.biasCal[i] = scan.adc.biasCal[i];
        }
        // Taken only along with an ADC record. An identity record alone does not change the
        // description's version.
        d.version = identityVersion;
    }
    if (params != nullptr) {
        if (params->dlgType[0] != '\0') CopyText(d.dlgName, params->dlgType);
        Override(d.adcCount, params->adcCount);
        Override(d.subType, params->subType);
        Override(d.version, params->version);
        Override(d.refGen0, params->refGen0);
        Override(d.refGen1, params->refGen1);
        for (size_t i = 0; i < 4; ++i) Override(d.ranges[i], params->ranges[i]);
        OverrideTable(d.rangeCal, params->rangeCal);
        OverrideTable(d.biasCal, params->biasCal);
    }
    // Depth exponent 15 with width code 2 gives 2^16 = 65536 bytes. A record for which FifoBytes
    // returns 0 still replaces the default with 0.
    if (scan.fifo.found) d.fifoSize = FifoBytes(scan.fifo.depthExp, scan.fifo.widthCode);
    // Limits count only beside an ADC record; without one the defaults for these five fields stay.
    if (scan.adc.found && scan.limits.found) {
        d.bits = scan.limits.bits;
        d.encoding = scan.limits.encoding;
        d.minRate = scan.limits.minRate;
        d.maxRate = scan.limits.maxRate;
        d.inpRange = scan.limits.inpRange;
    }
    // This second pass must follow the FIFO and limits records, which would otherwise overwrite
    // the list's values for the same fields.
    if (params != nullptr) {
        Override(d.bits, params->bits);
        Override(d.encoding, params->encoding);
        Override(d.minRate, params->minRate);
        Override(d.maxRate, params->maxRate);
        Override(d.inpRange, params->inpRange);
        Override(d.fifoSize, params->fifoSize);
    }
    return d;
}

} // namespace mivex
