// Builds ID data for tests: records with fields at offsets from the record's start, two
// sections, and the total length written at byte 4.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace mivex::test {

class Record {
public:
    // A record of `length` bytes in all (header included); the size field says length - 4
    // unless set otherwise.
    Record(uint16_t tag, size_t length) : bytes_(length, 0) {
        Put16(0, tag);
        Put16(2, static_cast<uint16_t>(length - 4));
    }
    Record &Size(uint16_t size) { return Put16(2, size); }
    Record &Put8(size_t at, uint8_t v) {
        bytes_[at] = v;
        return *this;
    }
    Record &Put16(size_t at, uint16_t v) {
        std::memcpy(&bytes_[at], &v, 2);
        return *this;
    }
    Record &Put32(size_t at, uint32_t v) {
        std::memcpy(&bytes_[at], &v, 4);
        return *this;
    }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class IdData {
public:
    // The first record of section 1 carries the total length in its first data word.
    IdData() { Add(Record(0x0001, 6)); }
    IdData &Add(const Record &r) {
        bytes_.insert(bytes_.end(), r.Bytes().begin(), r.Bytes().end());
        return *this;
    }
    IdData &Raw(std::initializer_list<uint8_t> raw) {
        bytes_.insert(bytes_.end(), raw);
        return *this;
    }
    IdData &Terminator(uint16_t tag = 0x0000) {
        return Raw({static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8)});
    }
    // The bytes with the total length set to their count (or to `total`).
    std::vector<uint8_t> Finish(int total = -1) const {
        std::vector<uint8_t> out = bytes_;
        const uint16_t t = static_cast<uint16_t>(total < 0 ? out.size() : static_cast<size_t>(total));
        std::memcpy(&out[4], &t, 2);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
};

// Typical records.
inline Record BaseClocks(uint32_t refGen1, uint32_t refGen2, uint16_t refPvs) {
    return Record(0x0610, 22).Put32(8, refGen1).Put32(12, refGen2).Put16(18, refPvs);
}
inline Record BaseFifo(uint8_t e, uint8_t w) { return Record(0x0200, 8).Put8(6, e).Put8(7, w); }
inline Record Identity(uint32_t serial, uint16_t type, uint8_t version) {
    return Record(0x0080, 18).Put32(7, serial).Put16(11, type).Put8(13, version);
}
// An ADC record of `length` bytes with count, subtype, clocks and ranges.
inline Record Adc(size_t length, uint8_t count, uint8_t subType, uint32_t g0, uint32_t g1,
                  const uint16_t (&ranges)[4]) {
    Record r(0x0090, length);
    r.Put8(5, count).Put8(6, subType).Put32(7, g0).Put32(11, g1);
    for (size_t i = 0; i < 4; ++i) r.Put16(15 + 2 * i, ranges[i]);
    return r;
}
inline Record AdcLimits(uint8_t bits, uint8_t encoding, uint32_t minRate, uint32_t maxRate, uint16_t inpRange) {
    return Record(0x0100, 20).Put8(6, bits).Put8(7, encoding).Put32(8, minRate).Put32(12, maxRate).Put16(16, inpRange);
}

} // namespace mivex::test
