// The ID-data scans and the whole description merge on random data: the ID data lies in an
// exact heap block (a read past the given length is caught), the parameter list is built from
// the rest of the input. Checked for any input: bytes past the data's own total length change
// nothing, the FIFO size is the formula's exact value or 0 when that does not fit in 32 bits,
// and each merged field comes from the source of highest priority that holds a value.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "side/description.h"
#include "side/id_data.h"

namespace {

using namespace mivex;

// Half of the keys List makes come from here, because random text would hardly ever spell one that
// the parameter readers look for.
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

// The block holds exactly v.size() elements, whereas a vector may own spare capacity in which a
// read past the end would go unnoticed. An empty vector gives a null pointer, so the scans also
// meet null with length 0.
template <typename T>
std::unique_ptr<T[]> ExactCopy(const std::vector<T> &v) {
    std::unique_ptr<T[]> p(v.empty() ? nullptr : new T[v.size()]);
    for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    return p;
}

// Compares member by member, because a memcmp of the whole struct would also compare any padding.
// A field added to the scan must be added here too, or a difference in it goes unseen.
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

// Example: e=3, w=4 gives 4 * 16 = 64, then 64 / 8 = 8, then 8 * 8 = 64 bytes. With w=0 the
// division 4 / 8 yields 0, so the expected size is 0 for any e.
void CheckFifo(uint8_t e, uint8_t w) {
    // 2^e x floor(2^(w+2) / 8) by repeated doubling, stopped once past 32 bits.
    constexpr uint64_t kPast = uint64_t{1} << 32;
    uint64_t exact = 4; // 2^2
    // The bound is eight times 2^32 because the division by 8 comes afterwards: w=33 stops at
    // 2^35, which becomes 2^32 and still counts as too large. Without a bound, w up to 255 would
    // wrap the 64-bit value.
    for (unsigned i = 0; i < w && exact < kPast * 8; ++i) exact *= 2;
    exact /= 8;
    for (unsigned i = 0; i < e && exact != 0 && exact < kPast; ++i) exact *= 2;
    const uint32_t want = exact < kPast ? static_cast<uint32_t>(exact) : 0;
    FUZZ_CHECK(FifoBytes(e, w) == want, "FIFO size e=" + std::to_string(e) + " w=" + std::to_string(w));
}

// Makes 0 to 12 entries, where the same key may occur more than once. A text shorter than its
// field is ended by the zero bytes behind it; one that fills the field has no NUL, and the readers
// must cope with that.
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

// A parameter of -1 means "not given" and lets the lower source through. Any other negative value
// counts as given and is converted: -2 becomes 4294967294.
uint32_t Pick(int32_t param, uint32_t lower) { return param != -1 ? static_cast<uint32_t>(param) : lower; }

// Recomputes the merged fields on its own and compares them: the parameter first, then the scanned
// record, then the value of a default-constructed AdcDescription. A null p stands for no parameter
// record at all.
void CheckMerge(const IdDescriptionScan &scan, const SubmoduleParams *p) {
    const AdcDescription d = MergeAdcDescription(scan, p);
    const AdcDescription defaults;
    FUZZ_CHECK(std::memchr(d.dlgName, '\0', sizeof d.dlgName) != nullptr, "page library name unterminated");

    // The limits record counts only beside an ADC record; found alone, it leaves the defaults in
    // force.
    const bool limits = scan.adc.found && scan.limits.found;
    const int32_t none = -1;
    // Reads a field through a member pointer, so a null p acts like a record whose every field is
    // -1.
    auto param = [&](int32_t SubmoduleParams::*field) { return p != nullptr ? p->*field : none; };
    FUZZ_CHECK(d.bits == Pick(param(&SubmoduleParams::bits), limits ? scan.limits.bits : defaults.bits), "bits");
    FUZZ_CHECK(d.maxRate == Pick(param(&SubmoduleParams::maxRate), limits ? scan.limits.maxRate : defaults.maxRate),
               "maxRate");
    // Unlike the limits, the FIFO record needs no ADC record. A record whose size does not fit in
    // 32 bits yields 0, and that 0 still replaces the default.
    const uint32_t fifo = scan.fifo.found ? FifoBytes(scan.fifo.depthExp, scan.fifo.widthCode) : defaults.fifoSize;
    FUZZ_CHECK(d.fifoSize == Pick(param(&SubmoduleParams::fifoSize), fifo), "fifoSize");

    uint32_t subType = defaults.subType, version = defaults.version;
    if (scan.adc.found) {
        subType = scan.adc.subType;
        // Identity types 600 and 601 raise the subtype taken from the ADC record, for example 0x12
        // to 0x112. A subtype given as a parameter is used as it stands, since Pick comes after
        // this step.
        if (scan.identity.found && (scan.identity.type == 600 || scan.identity.type == 601)) subType += 0x100;
        // The identity record supplies the version only when an ADC record exists. With an ADC
        // record but no identity, kDefaultIdentityVersion applies and not the default of
        // AdcDescription.
        version = scan.identity.found ? scan.identity.version : kDefaultIdentityVersion;
    }
    FUZZ_CHECK(d.subType == Pick(param(&SubmoduleParams::subType), subType), "subType");
    FUZZ_CHECK(d.version == Pick(param(&SubmoduleParams::version), version), "version");
    for (size_t i = 0; i < kCalEntries; ++i) {
        const int16_t lower = scan.adc.found ? scan.adc.rangeCal[i] : defaults.rangeCal[i];
        // The table marks "not given" entry by entry with 0xFFFF, so a list can replace single
        // entries and leave the others to the lower source. The cast matters: an int16_t of -1 is
        // promoted to int -1, which never equals 0xFFFF.
        const bool given = p != nullptr && static_cast<uint16_t>(p->rangeCal[i]) != 0xFFFF;
        FUZZ_CHECK(d.rangeCal[i] == (given ? p->rangeCal[i] : lower), "range table entry " + std::to_string(i));
    }
    // Compared only for an ADC record without limits, the case in which the lower source is the
    // default.
    if (scan.adc.found && !scan.limits.found)
        FUZZ_CHECK(d.minRate == Pick(param(&SubmoduleParams::minRate), defaults.minRate), "minRate");
}

// ID data built from a list of records, so that where each record lies is known without
// reading the bytes back: the expected scan follows from the list alone.
struct Placed {
    // 1 or 2; it decides which tags CheckStructured expects the scan to recognise in this record.
    int section;
    uint16_t tag;
    // Offset of the record's tag in Built::bytes, and its full length including the four bytes of
    // tag and size.
    size_t at, length;
};

struct Built {
    std::vector<uint8_t> bytes;
    std::vector<Placed> records;
    std::vector<size_t> terminators; // offset of the terminator after section 1, then 2
};

// Writes each record as tag, size and body, both numbers with the low byte first, and notes its
// place in the list. Total length goes in last, over two body bytes of the first record, so
// expected values must be read from the finished bytes.
Built Build(FuzzedDataProvider &in) {
    static const uint16_t kTags[] = {kTagBaseClocks, kTagBaseFifo, kTagIdentity, kTagAdc, kTagAdcLimits, 0x0300};
    Built b;
    for (int section = 1; section <= 2; ++section) {
        // Section 1 has at least one record; otherwise there might be no bytes at the total-length
        // offset to write to at the end.
        const size_t n = in.ConsumeIntegralInRange<size_t>(section == 1 ? 1 : 0, 5);
        for (size_t i = 0; i < n; ++i) {
            uint16_t tag = in.ConsumeBool() ? kTags[in.ConsumeIntegralInRange<size_t>(0, std::size(kTags) - 1)]
                                            : in.ConsumeIntegral<uint16_t>();
            // Two bytes of 0x00 or 0xFF are what ends a section, so a record with such a tag would
            // be taken for a terminator and the list would no longer match the bytes.
            if (tag == 0x0000 || tag == 0xFFFF) tag = 0x0300;
            // The first record holds the total length at offset 4, so it has room for it.
            const uint16_t size = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(b.bytes.empty() ? 2 : 0, 160)
                                                   : static_cast<uint16_t>(tag == kTagAdc ? 148 : 14);
            // The size field leaves out the four header bytes: size 148 makes a record of 152
            // bytes.
            size_t length = size + 4u;
            // In section 1 the two base records have a fixed length whatever their size field
            // says: a base FIFO record with size 100 still takes 8 bytes, and the next record
            // starts right behind it.
            if (section == 1 && tag == kTagBaseClocks) length = 22;
            if (section == 1 && tag == kTagBaseFifo) length = 8;
            b.records.push_back({section, tag, b.bytes.size(), length});
            b.bytes.push_back(static_cast<uint8_t>(tag));
            b.bytes.push_back(static_cast<uint8_t>(tag >> 8));
            b.bytes.push_back(static_cast<uint8_t>(size));
            b.bytes.push_back(static_cast<uint8_t>(size >> 8));
            const std::vector<uint8_t> body = in.ConsumeBytes<uint8_t>(length - 4);
            b.bytes.insert(b.bytes.end(), body.begin(), body.end());
            // ConsumeBytes returns less than asked for once the input runs out. Padding to the
            // noted length keeps the offsets of all later records true.
            b.bytes.resize(b.records.back().at + length, 0x3C);
        }
        if (in.ConsumeBool()) {
            b.terminators.push_back(b.bytes.size());
            const uint8_t fill = in.ConsumeBool() ? 0xFF : 0x00;
            b.bytes.insert(b.bytes.end(), 2, fill);
        } else {
            // Without a terminator there is no second section, so building ends here.
            break;
        }
    }
    // Either the true length or any 16-bit number, so the total may end in the middle of a record
    // or lie beyond the data.
    const uint16_t total = in.ConsumeBool() ? static_cast<uint16_t>(std::min<size_t>(b.bytes.size(), 0xFFFF))
                                            : in.ConsumeIntegral<uint16_t>();
    b.bytes[kIdTotalLengthOffset] = static_cast<uint8_t>(total);
    b.bytes[kIdTotalLengthOffset + 1] = static_cast<uint8_t>(total >> 8);
    return b;
}

// Reads n bytes, at most 4, with the lowest first: 0x94 0x00 gives 148. The caller makes sure that
// at + n lies within b.
uint32_t Le(const std::vector<uint8_t> &b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// The description scan expected from the list: the records that fit wholly within the
// readable length, section 2 only after a terminator that fits, the last of each tag winning.
// Fields are compared only where the record's own length covers them.
void CheckStructured(const Built &b, size_t readable) {
    // Fewer readable bytes than the total length needs: nothing can be read.
    const size_t limit =
        readable < kIdTotalLengthOffset + 2 ? 0 : std::min<size_t>(readable, Le(b.bytes, kIdTotalLengthOffset, 2));
    // The slots run parallel to the tags in wanted; a slot left null means the scan must not
    // report that record.
    const Placed *last[5] = {};
    const uint16_t wanted[5] = {kTagBaseFifo, kTagIdentity, kTagAdc, kTagAdcLimits, kTagBaseClocks};
    for (int section = 1; section <= 2; ++section) {
        bool open = true;
        for (const Placed &r : b.records) {
            if (r.section != section || !open) continue;
            // A record ending exactly at the limit still fits. The first one that does not closes
            // the section, and section 2 is then not reached either.
            if (r.at + r.length > limit) {
                open = false;
                continue;
            }
            for (size_t t = 0; t < 5; ++t) {
                // Base tags count only in section 1 and the other three only in section 2, so an
                // ADC tag in section 1 is expected to be passed over.
                const bool inSection = (wanted[t] == kTagBaseFifo || wanted[t] == kTagBaseClocks) == (section == 1);
                if (r.tag == wanted[t] && inSection) last[t] = &r;
            }
        }
        const size_t term = static_cast<size_t>(section - 1);
        if (!open || term >= b.terminators.size() || b.terminators[term] + 2 > limit) break;
    }
    const auto exact =
        ExactCopy(std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(readable)));
    const IdDescriptionScan scan = ScanDescription(exact.get(), readable);
    FUZZ_CHECK(scan.fifo.found == (last[0] != nullptr) && scan.identity.found == (last[1] != nullptr) &&
                   scan.adc.found == (last[2] != nullptr) && scan.limits.found == (last[3] != nullptr),
               "records found");
    // No length test is needed, because Build gives this record 8 bytes in section 1 and offsets 6
    // and 7 are the last of them.
    if (last[0] != nullptr) {
        FUZZ_CHECK(scan.fifo.depthExp == b.bytes[last[0]->at + 6] && scan.fifo.widthCode == b.bytes[last[0]->at + 7],
                   "FIFO record");
    }
    // The version at offset 13 is the last byte compared, hence 14 bytes. A shorter record must
    // still be found, but its fields are not compared.
    if (last[1] != nullptr && last[1]->length >= 14) {
        FUZZ_CHECK(scan.identity.serial == Le(b.bytes, last[1]->at + 7, 4) &&
                       scan.identity.type == Le(b.bytes, last[1]->at + 11, 2) &&
                       scan.identity.version == b.bytes[last[1]->at + 13],
                   "identity record");
    }
    if (last[2] != nullptr && last[2]->length >= 23) {
        const size_t at = last[2]->at;
        FUZZ_CHECK(scan.adc.adcCount == b.bytes[at + 5] && scan.adc.refGen1 == Le(b.bytes, at + 11, 4) &&
                       scan.adc.ranges[3] == Le(b.bytes, at + 21, 2),
                   "ADC record");
        // Both tables are expected only from a size field of 148 upwards, the range table from
        // offset 24 and the bias table from 88. Below that, each range entry is 10000 and each
        // bias entry 0.
        const bool tables = Le(b.bytes, at + 2, 2) >= 148;
        for (size_t i = 0; i < kCalEntries; ++i) {
            FUZZ_CHECK(scan.adc.rangeCal[i] ==
                               (tables ? static_cast<int16_t>(Le(b.bytes, at + 24 + 2 * i, 2)) : 10000) &&
                           scan.adc.biasCal[i] == (tables ? static_cast<int16_t>(Le(b.bytes, at + 88 + 2 * i, 2)) : 0),
                       "ADC table entry " + std::to_string(i));
        }
    }
    if (last[3] != nullptr && last[3]->length >= 18) {
        FUZZ_CHECK(scan.limits.bits == b.bytes[last[3]->at + 6] &&
                       scan.limits.maxRate == Le(b.bytes, last[3]->at + 12, 4),
                   "limits record");
    }
    const IdIdentityScan identity = ScanIdentity(exact.get(), readable);
    FUZZ_CHECK(identity.clocks.found == (last[4] != nullptr), "base-clock record found");
    if (last[4] != nullptr) FUZZ_CHECK(identity.clocks.refPvs == Le(b.bytes, last[4]->at + 18, 2), "base-clock record");
}

} // namespace

// The order of the Consume calls defines what an input means; changing it makes saved inputs
// exercise something else. The parameter list is taken before the ID data because one branch below
// uses up all remaining bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t e = in.ConsumeIntegral<uint8_t>(), w = in.ConsumeIntegral<uint8_t>();
    CheckFifo(e, w);

    const std::vector<ParamEntry> list = List(in);
    const auto entries = ExactCopy(list);
    const int32_t count = static_cast<int32_t>(list.size());
    std::vector<uint8_t> id;
    if (in.ConsumeBool()) {
        const Built built = Build(in);
        // The cut may fall anywhere, even inside a record or the total length.
        const size_t readable = in.ConsumeIntegralInRange<size_t>(0, built.bytes.size());
        CheckStructured(built, readable);
        id.assign(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(readable));
    } else {
        id = in.ConsumeRemainingBytes<uint8_t>();
    }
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
    // If the total length exceeded the data, added bytes could lie within it and rightly change
    // the result: with total 30 and 20 bytes of data, ten of the new bytes would become readable.
    if (hasTotal && static_cast<size_t>(id[kIdTotalLengthOffset] | id[kIdTotalLengthOffset + 1] << 8) <= id.size()) {
        std::vector<uint8_t> longer(id);
        longer.resize(id.size() + 64, 0x5A);
        const auto longerCopy = ExactCopy(longer);
        FUZZ_CHECK(SameScan(scan, ScanDescription(longerCopy.get(), longer.size())),
                   "description scan past the length");
        FUZZ_CHECK(SameIdentityScan(identity, ScanIdentity(longerCopy.get(), longer.size())),
                   "identity scan past the length");
    }
    // A null pointer must count as no data even when the length passed with it is not 0.
    FUZZ_CHECK(!ScanDescription(nullptr, id.size()).adc.found && !ScanIdentity(nullptr, id.size()).identity.found,
               "null data");

    const BaseParams base = ReadBaseParams(entries.get(), count);
    const SubmoduleParams sub = ReadSubmoduleParams(entries.get(), count);
    FUZZ_CHECK(std::memchr(sub.dlgType, '\0', sizeof sub.dlgType) != nullptr, "dlgtype unterminated");
    const int32_t serial = static_cast<int32_t>(identity.identity.serial);
    FUZZ_CHECK(SerialMatches(serial, nullptr), "no parameter record");
    // Tests one direction only: a pid of -1 or 0, or a serial of -1, must let any pair match.
    // Serial 0xFFFFFFFF in the ID data becomes -1 through the cast above.
    if (base.pid == -1 || base.pid == 0 || serial == -1) FUZZ_CHECK(SerialMatches(serial, &base), "check disabled");

    char text[128];
    FormatIdentity(text, sizeof text, identity.identity.type, identity.identity.version, serial);
    FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr, "identity text unterminated");

    const BaseEnvironment env = MergeBaseEnvironment(identity.clocks, &base);
    FUZZ_CHECK(env.refPvs ==
                   Pick(base.refPvs, identity.clocks.found ? identity.clocks.refPvs : BaseEnvironment().refPvs),
               "refPvs");
    // Without parameters the scanned records and defaults show through, which a parameter would
    // otherwise hide.
    CheckMerge(scan, nullptr);
    CheckMerge(scan, &sub);
    return 0;
}
