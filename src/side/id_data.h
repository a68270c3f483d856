// The submodule's ID data: tagged little-endian records in two sections (the base module's,
// then the submodule's). Plain bytes in, plain values out, so this file builds for any
// pointer width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivex {

// Record tags read by the driver.
constexpr uint16_t kTagBaseClocks = 0x0610; // section 1
constexpr uint16_t kTagBaseFifo = 0x0200;   // section 1
constexpr uint16_t kTagIdentity = 0x0080;   // section 2
constexpr uint16_t kTagAdc = 0x0090;        // section 2
constexpr uint16_t kTagAdcLimits = 0x0100;  // section 2

// Byte offset of the u16 that holds the total length of the data.
constexpr size_t kIdTotalLengthOffset = 4;

// The total length is a u16: data whose readable size is not known otherwise is bounded by it.
constexpr size_t kIdDataMaxSize = 0xFFFF;

constexpr size_t kCalEntries = 32;

// Fields of a record that was not found read as all bits set.
struct IdIdentity {
    bool found = false;
    uint32_t serial = 0xFFFFFFFF;
    uint16_t type = 0xFFFF;
    uint8_t version = 0xFF;
};

struct IdBaseClocks {
    bool found = false;
    uint32_t refGen1 = 0xFFFFFFFF;
    uint32_t refGen2 = 0xFFFFFFFF;
    uint16_t refPvs = 0xFFFF;
};

struct IdFifo {
    bool found = false;
    uint8_t depthExp = 0;
    uint8_t widthCode = 0;
};

struct IdAdc {
    bool found = false;
    uint8_t adcCount = 0;
    uint8_t subType = 0;
    uint32_t refGen0 = 0;
    uint32_t refGen1 = 0;
    uint16_t ranges[4] = {};
    int16_t rangeCal[kCalEntries] = {};
    int16_t biasCal[kCalEntries] = {};
};

struct IdAdcLimits {
    bool found = false;
    uint8_t bits = 0;
    uint8_t encoding = 0;
    uint32_t minRate = 0;
    uint32_t maxRate = 0;
    uint16_t inpRange = 0;
};

// The identity scan: the last base-clock record of section 1 and the last identity record of
// section 2 (identity records stepped over by their fixed length).
struct IdIdentityScan {
    IdBaseClocks clocks;
    IdIdentity identity;
};

// The description scan: the last FIFO record of section 1 and the last identity, ADC and
// ADC-limit records of section 2 (identity records stepped over by size + 4).
struct IdDescriptionScan {
    IdFifo fifo;
    IdIdentity identity;
    IdAdc adc;
    IdAdcLimits limits;
};

// `size` is how many bytes are readable; the data's own total length is honoured too, so no
// byte at or past the smaller of the two is ever read.
IdIdentityScan ScanIdentity(const uint8_t *data, size_t size);
IdDescriptionScan ScanDescription(const uint8_t *data, size_t size);

// FIFO size in bytes from a FIFO record: 2^e x floor(2^(w+2) / 8); 0 when it does not fit
// in 32 bits.
uint32_t FifoBytes(uint8_t depthExp, uint8_t widthCode);

} // namespace mivex
