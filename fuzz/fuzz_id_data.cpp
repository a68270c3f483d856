// The ID-data scans and the whole description merge on random data: the ID data lies in an
// exact heap block (a read past the given length is caught), the parameter list is built from
// the rest of the input. Checked for any input: bytes past the data's own total length change
// nothing, the FIFO size is the formula's exact value or 0 when that does not fit in 32 bits,
// and each merged field comes from the source of highest priority that holds a value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "side/description.h"
#include "side/id_data.h"

namespace {

using namespace mivex;

const char *const kKeys[] = {"pid",
                             "refgen1",
                             "refgen2",
                             "refpvs",
                             "adccnt",
                             "subtype",
                             "refgen0",
                             "range2",
                             "bits",
                             "minrate",
                             "maxrate",
                             "adcfifosize",
                             "inprange",
                             "encoding",
                             "version",
                             "dlgtype",
                             "#begin",
                             "#end",
                             "rangedeviation1101",
                             "biasdeviation0010"};

template <typename T>
std::unique_ptr<T[]> ExactCopy(const std::vector<T> &v) {
    std::unique_ptr<T[]> p(v.empty() ? nullptr : new T[v.size()]);
    for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    return p;
}

bool SameScan(const IdDescriptionScan &a, const IdDescriptionScan &b) {
    return a.fifo.found == b.fifo.found && a.fifo.depthExp == b.fifo.depthExp && a.fifo.widthCode == b.fifo.widthCode &&
           a.identity.found == b.identity.found && a.identity.serial == b.identity.serial &&
           a.identity.type == b.identity.type && a.identity.version == b.identity.version &&
           a.adc.found == b.adc.found && a.adc.adcCount == b.adc.adcCount && a.adc.subType == b.adc.subType &&
           a.adc.refGen0 == b.adc.refGen0 && a.adc.refGen1 == b.adc.refGen1 &&
           std::memcmp(a.adc.ranges, b.adc.ranges, sizeof a.adc.ranges) == 0 &&
           std::memcmp(a.adc.rangeCal, b.adc.rangeCal, sizeof a.adc.rangeCal) == 0 &&
           std::memcmp(a.adc.biasCal, b.adc.biasCal, sizeof a.adc.biasCal) == 0 && a.limits.found == b.limits.found &&
           a.limits.bits == b.limits.bits && a.limits.encoding == b.limits.encoding &&
           a.limits.minRate == b.limits.minRate && a.limits.maxRate == b.limits.maxRate &&
           a.limits.inpRange == b.limits.inpRange;
}

bool SameIdentityScan(const IdIdentityScan &a, const IdIdentityScan &b) {
    return a.clocks.found == b.clocks.found && a.clocks.refGen1 == b.clocks.refGen1 &&
           a.clocks.refGen2 == b.clocks.refGen2 && a.clocks.refPvs == b.clocks.refPvs &&
           a.identity.found == b.identity.found && a.identity.serial == b.identity.serial &&
           a.identity.type == b.identity.type && a.identity.version == b.identity.version;
}

void CheckFifo(uint8_t e, uint8_t w) {
    // 2^e x floor(2^(w+2) / 8) by repeated doubling, stopped once past 32 bits.
    constexpr uint64_t kPast = uint64_t{1} << 32;
    uint64_t exact = 4; // 2^2
    for (unsigned i = 0; i < w && exact < kPast * 8; ++i) exact *= 2;
    exact /= 8;
    for (unsigned i = 0; i < e && exact != 0 && exact < kPast; ++i) exact *= 2;
    const uint32_t want = exact < kPast ? static_cast<uint32_t>(exact) : 0;
    FUZZ_CHECK(FifoBytes(e, w) == want, "FIFO size e=" + std::to_string(e) + " w=" + std::to_string(w));
}

std::vector<ParamEntry> List(FuzzedDataProvider &in) {
    std::vector<ParamEntry> list(in.ConsumeIntegralInRange<size_t>(0, 12));
    for (ParamEntry &e : list) {
        std::memset(&e, 0, sizeof e);
        const std::string key = in.ConsumeBool()
                                    ? std::string(kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)])
                                    : in.ConsumeRandomLengthString(sizeof e.key);
        std::memcpy(e.key, key.data(), std::min(key.size(), sizeof e.key));
        const std::string value = in.ConsumeRandomLengthString(sizeof e.value);
        std::memcpy(e.value, value.data(), std::min(value.size(), sizeof e.value));
    }
    return list;
}

uint32_t Pick(int32_t param, uint32_t lower) { return param != -1 ? static_cast<uint32_t>(param) : lower; }

void CheckMerge(const IdDescriptionScan &scan, const SubmoduleParams *p) {
    const AdcDescription d = MergeAdcDescription(scan, p);
    const AdcDescription defaults;
    FUZZ_CHECK(std::memchr(d.dlgName, '\0', sizeof d.dlgName) != nullptr, "page library name unterminated");

    const bool limits = scan.adc.found && scan.limits.found;
    const int32_t none = -1;
    auto param = [&](int32_t SubmoduleParams::*field) { return p != nullptr ? p->*field : none; };
    FUZZ_CHECK(d.bits == Pick(param(&SubmoduleParams::bits), limits ? scan.limits.bits : defaults.bits), "bits");
    FUZZ_CHECK(d.maxRate == Pick(param(&SubmoduleParams::maxRate), limits ? scan.limits.maxRate : defaults.maxRate),
               "maxRate");
    const uint32_t fifo = scan.fifo.found ? FifoBytes(scan.fifo.depthExp, scan.fifo.widthCode) : defaults.fifoSize;
    FUZZ_CHECK(d.fifoSize == Pick(param(&SubmoduleParams::fifoSize), fifo), "fifoSize");

    uint32_t subType = defaults.subType, version = defaults.version;
    if (scan.adc.found) {
        subType = scan.adc.subType;
        if (scan.identity.found && (scan.identity.type == 600 || scan.identity.type == 601)) subType += 0x100;
        version = scan.identity.found ? scan.identity.version : kDefaultIdentityVersion;
    }
    FUZZ_CHECK(d.subType == Pick(param(&SubmoduleParams::subType), subType), "subType");
    FUZZ_CHECK(d.version == Pick(param(&SubmoduleParams::version), version), "version");
    for (size_t i = 0; i < kCalEntries; ++i) {
        const int16_t lower = scan.adc.found ? scan.adc.rangeCal[i] : defaults.rangeCal[i];
        const bool given = p != nullptr && static_cast<uint16_t>(p->rangeCal[i]) != 0xFFFF;
        FUZZ_CHECK(d.rangeCal[i] == (given ? p->rangeCal[i] : lower), "range table entry " + std::to_string(i));
    }
    if (scan.adc.found && !scan.limits.found)
        FUZZ_CHECK(d.minRate == Pick(param(&SubmoduleParams::minRate), defaults.minRate), "minRate");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t e = in.ConsumeIntegral<uint8_t>(), w = in.ConsumeIntegral<uint8_t>();
    CheckFifo(e, w);

    const std::vector<ParamEntry> list = List(in);
    const auto entries = ExactCopy(list);
    const int32_t count = static_cast<int32_t>(list.size());
    const std::vector<uint8_t> id = in.ConsumeRemainingBytes<uint8_t>();
    const auto exact = ExactCopy(id);

    const IdIdentityScan identity = ScanIdentity(exact.get(), id.size());
    const IdDescriptionScan scan = ScanDescription(exact.get(), id.size());

    // Data too short to hold its total length is empty; otherwise bytes at or past the total
    // length are never read, so more of them change no result.
    const bool hasTotal = id.size() >= kIdTotalLengthOffset + 2;
    if (!hasTotal) {
        FUZZ_CHECK(!scan.fifo.found && !scan.identity.found && !scan.adc.found && !scan.limits.found &&
                       !identity.clocks.found && !identity.identity.found,
                   "records read from data without a total length");
    }
    if (hasTotal && static_cast<size_t>(id[kIdTotalLengthOffset] | id[kIdTotalLengthOffset + 1] << 8) <= id.size()) {
        std::vector<uint8_t> longer(id);
        longer.resize(id.size() + 64, 0x5A);
        const auto longerCopy = ExactCopy(longer);
        FUZZ_CHECK(SameScan(scan, ScanDescription(longerCopy.get(), longer.size())),
                   "description scan past the length");
        FUZZ_CHECK(SameIdentityScan(identity, ScanIdentity(longerCopy.get(), longer.size())),
                   "identity scan past the length");
    }
    FUZZ_CHECK(!ScanDescription(nullptr, id.size()).adc.found && !ScanIdentity(nullptr, id.size()).identity.found,
               "null data");

    const BaseParams base = ReadBaseParams(entries.get(), count);
    const SubmoduleParams sub = ReadSubmoduleParams(entries.get(), count);
    FUZZ_CHECK(std::memchr(sub.dlgType, '\0', sizeof sub.dlgType) != nullptr, "dlgtype unterminated");
    const int32_t serial = static_cast<int32_t>(identity.identity.serial);
    FUZZ_CHECK(SerialMatches(serial, nullptr), "no parameter record");
    if (base.pid == -1 || base.pid == 0 || serial == -1) FUZZ_CHECK(SerialMatches(serial, &base), "check disabled");

    char text[128];
    FormatIdentity(text, sizeof text, identity.identity.type, identity.identity.version, serial);
    FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr, "identity text unterminated");

    const BaseEnvironment env = MergeBaseEnvironment(identity.clocks, &base);
    FUZZ_CHECK(env.refPvs ==
                   Pick(base.refPvs, identity.clocks.found ? identity.clocks.refPvs : BaseEnvironment().refPvs),
               "refPvs");
    CheckMerge(scan, nullptr);
    CheckMerge(scan, &sub);
    return 0;
}
