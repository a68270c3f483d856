#include "side/id_data.h"

namespace mivex {

namespace {

constexpr uint16_t kTerminatorLow = 0x0000;
constexpr uint16_t kTerminatorHigh = 0xFFFF;
constexpr size_t kRecordHeader = 4; // tag, size

// Record lengths stepped over regardless of the size field.
constexpr size_t kBaseClocksLength = 22;
constexpr size_t kBaseFifoLength = 8;
constexpr size_t kIdentityScanLength = 18;

// An ADC record whose size is below this carries no calibration tables.
constexpr uint16_t kAdcSizeWithTables = 148;
constexpr int16_t kDefaultRangeCal = 10000;

// Field offsets from the start of a record.
constexpr size_t kClkRefGen1 = 8, kClkRefGen2 = 12, kClkRefPvs = 18;
constexpr size_t kFifoDepth = 6, kFifoWidth = 7;
constexpr size_t kIdSerial = 7, kIdType = 11, kIdVersion = 13;
constexpr size_t kAdcCount = 5, kAdcSubType = 6, kAdcRefGen0 = 7, kAdcRefGen1 = 11, kAdcRanges = 15, kAdcRangeCal = 24,
                 kAdcBiasCal = 88;
constexpr size_t kLimBits = 6, kLimEncoding = 7, kLimMinRate = 8, kLimMaxRate = 12, kLimInpRange = 16;

// The data bounded by its total length; bytes past the end read as all bits set.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {
        if (size_ >= kIdTotalLengthOffset + 2) {
            const size_t total = U16(kIdTotalLengthOffset);
            if (total < size_) size_ = total;
        } else {
            size_ = 0;
        }
    }
    size_t Size() const { return size_; }
    uint8_t U8(size_t at) const { return at < size_ ? data_[at] : 0xFF; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
    uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }

private:
    const uint8_t *data_;
    size_t size_;
};

enum class Scan { Identity, Description };

// Length a record is stepped over by, given its section and the scan.
size_t RecordLength(const Bytes &b, size_t at, uint16_t tag, int section, Scan scan) {
    if (section == 1 && tag == kTagBaseClocks) return kBaseClocksLength;
    if (section == 1 && tag == kTagBaseFifo) return kBaseFifoLength;
    if (section == 2 && tag == kTagIdentity && scan == Scan::Identity) return kIdentityScanLength;
    return kRecordHeader + b.U16(at + 2);
}

// Calls visit(section, tag, offset) for every record that lies wholly within the data. A
// section ends at its terminator or at the first record that does not fit; section 2 is read
// only after the terminator of section 1.
template <typename Visit>
void Walk(const Bytes &b, Scan scan, Visit visit) {
    size_t at = 0;
    for (int section = 1; section <= 2; ++section) {
        bool terminated = false;
        while (at + 2 <= b.Size()) {
            const uint16_t tag = b.U16(at);
            if (tag == kTerminatorLow || tag == kTerminatorHigh) {
                at += 2;
                terminated = true;
                break;
            }
            if (at + kRecordHeader > b.Size()) break;
            const size_t length = RecordLength(b, at, tag, section, scan);
            if (length > b.Size() - at) break;
            visit(section, tag, at);
            at += length;
        }
        if (!terminated) return;
    }
}

IdIdentity ReadIdentity(const Bytes &b, size_t at) {
    IdIdentity id;
    id.found = true;
    id.serial = b.U32(at + kIdSerial);
    id.type = b.U16(at + kIdType);
    id.version = b.U8(at + kIdVersion);
    return id;
}

IdAdc ReadAdc(const Bytes &b, size_t at) {
    IdAdc adc;
    adc.found = true;
    adc.adcCount = b.U8(at + kAdcCount);
    adc.subType = b.U8(at + kAdcSubType);
    adc.refGen0 = b.U32(at + kAdcRefGen0);
    adc.refGen1 = b.U32(at + kAdcRefGen1);
    for (size_t i = 0; i < 4; ++i) adc.ranges[i] = b.U16(at + kAdcRanges + 2 * i);
    const bool tables = b.U16(at + 2) >= kAdcSizeWithTables;
    for (size_t i = 0; i < kCalEntries; ++i) {
        adc.rangeCal[i] = tables ? static_cast<int16_t>(b.U16(at + kAdcRangeCal + 2 * i)) : kDefaultRangeCal;
        adc.biasCal[i] = tables ? static_cast<int16_t>(b.U16(at + kAdcBiasCal + 2 * i)) : int16_t{0};
    }
    return adc;
}

} // namespace

IdIdentityScan ScanIdentity(const uint8_t *data, size_t size) {
    const Bytes b(data, size);
    IdIdentityScan out;
    Walk(b, Scan::Identity, [&](int section, uint16_t tag, size_t at) {
        if (section == 1 && tag == kTagBaseClocks) {
            out.clocks.found = true;
            out.clocks.refGen1 = b.U32(at + kClkRefGen1);
            out.clocks.refGen2 = b.U32(at + kClkRefGen2);
            out.clocks.refPvs = b.U16(at + kClkRefPvs);
        } else if (section == 2 && tag == kTagIdentity) {
            out.identity = ReadIdentity(b, at);
        }
    });
    return out;
}

IdDescriptionScan ScanDescription(const uint8_t *data, size_t size) {
    const Bytes b(data, size);
    IdDescriptionScan out;
    Walk(b, Scan::Description, [&](int section, uint16_t tag, size_t at) {
        if (section == 1) {
            if (tag == kTagBaseFifo) {
                out.fifo.found = true;
                out.fifo.depthExp = b.U8(at + kFifoDepth);
                out.fifo.widthCode = b.U8(at + kFifoWidth);
            }
            return;
        }
        switch (tag) {
        case kTagIdentity:
            out.identity = ReadIdentity(b, at);
            break;
        case kTagAdc:
            out.adc = ReadAdc(b, at);
            break;
        case kTagAdcLimits:
            out.limits.found = true;
            out.limits.bits = b.U8(at + kLimBits);
            out.limits.encoding = b.U8(at + kLimEncoding);
            out.limits.minRate = b.U32(at + kLimMinRate);
            out.limits.maxRate = b.U32(at + kLimMaxRate);
            out.limits.inpRange = b.U16(at + kLimInpRange);
            break;
        default:
            break;
        }
    });
    return out;
}

uint32_t FifoBytes(uint8_t depthExp, uint8_t widthCode) {
    // floor(2^(w+2) / 8) is 0 for w = 0 and 2^(w-1) otherwise, so the size is 2^(e+w-1).
    if (widthCode == 0) return 0;
    const uint32_t exponent = static_cast<uint32_t>(depthExp) + widthCode - 1;
    if (exponent > 31) return 0;
    return uint32_t{1} << exponent;
}

} // namespace mivex
