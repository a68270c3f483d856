/*
 * Checks the two scans over ID data, ScanIdentity and ScanDescription, and the FIFO size formula.
 * Each scan test builds an image with IdData and Record, copies it into a block of exactly its
 * size, runs one or both scans on it and compares the fields found. Offsets within a record count
 * from its first header byte, and the 16-bit total length at byte 4 must match the image unless a
 * test sets it wrong on purpose. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "case_print.h"
#include "id_builder.h"
#include "side/id_data.h"

namespace mivex::test {
namespace {

const uint16_t kRanges[4] = {5000, 1000, 200, 50};

// The scanners get exactly the bytes of the data in a heap block of that size, so that the
// sanitizers catch any read past it.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t> &v) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[v.size()]);
    std::copy(v.begin(), v.end(), p.get());
    return p;
}

TEST(IdData, NoDataReadsNothing) {
    // A null pointer wins over the stated size of 100. Fields that were not read hold all bits
    // set, so callers must look at found rather than compare with zero.
    const IdIdentityScan ids = ScanIdentity(nullptr, 100);
    EXPECT_FALSE(ids.identity.found);
    EXPECT_EQ(ids.identity.serial, 0xFFFFFFFFu);
    EXPECT_EQ(ids.identity.type, 0xFFFF);
    EXPECT_EQ(ids.identity.version, 0xFF);
    // Three bytes end before the total length at bytes 4 and 5, so there is nothing to walk.
    const uint8_t tiny[3] = {1, 0, 2};
    EXPECT_FALSE(ScanDescription(tiny, sizeof tiny).adc.found);
}

TEST(IdData, ReadsBothSectionsAndTheLastRecordWins) {
    // Either terminator value, 0xFFFF or 0x0000, ends a section. Clocks and FIFO go in section
    // one, identity, ADC and limits in section two. The clocks and identity records appear twice
    // with different values, which shows that a later record overwrites an earlier one.
    const auto v = IdData()
                       .Add(BaseClocks(1, 2, 3))
                       .Add(BaseClocks(11, 12, 13))
                       .Add(BaseFifo(10, 2))
                       .Terminator(0xFFFF)
                       .Add(Identity(0x1234, 600, 0x21))
                       .Add(Identity(0x5678, 601, 0x22))
                       .Add(Adc(152, 1, 3, 7, 8, kRanges))
                       .Add(AdcLimits(12, 2, 100, 200, 300))
                       .Terminator()
                       .Finish();
    const auto p = Exact(v);
    const IdIdentityScan ids = ScanIdentity(p.get(), v.size());
    EXPECT_EQ(ids.clocks.refGen1, 11u);
    EXPECT_EQ(ids.clocks.refGen2, 12u);
    EXPECT_EQ(ids.clocks.refPvs, 13);
    EXPECT_EQ(ids.identity.serial, 0x5678u);
    EXPECT_EQ(ids.identity.type, 601);
    EXPECT_EQ(ids.identity.version, 0x22);

    // The description scan takes the FIFO record from section one and the other three from section
    // two. It reads the identity record as well, so both scans must agree on type 601.
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    EXPECT_TRUE(d.fifo.found);
    EXPECT_EQ(d.fifo.depthExp, 10);
    EXPECT_EQ(d.fifo.widthCode, 2);
    EXPECT_EQ(d.identity.type, 601);
    ASSERT_TRUE(d.adc.found);
    EXPECT_EQ(d.adc.adcCount, 1);
    EXPECT_EQ(d.adc.subType, 3);
    EXPECT_EQ(d.adc.refGen0, 7u);
    EXPECT_EQ(d.adc.ranges[3], 50);
    ASSERT_TRUE(d.limits.found);
    EXPECT_EQ(d.limits.bits, 12);
    EXPECT_EQ(d.limits.encoding, 2);
    EXPECT_EQ(d.limits.maxRate, 200u);
    EXPECT_EQ(d.limits.inpRange, 300);
}

TEST(IdData, RecordsOfTheOtherSectionAreNotRead) {
    // The records are valid but sit in the wrong sections. Size(14) is what an 18-byte record has
    // anyway, 18 - 4, so both scans step over it exactly and reach the terminator.
    const auto v = IdData()
                       .Add(Identity(0x1111, 5, 6).Size(14))
                       .Add(Adc(152, 1, 3, 7, 8, kRanges))
                       .Terminator()
                       .Add(BaseClocks(1, 2, 3))
                       .Add(BaseFifo(1, 1))
                       .Finish();
    const auto p = Exact(v);
    const IdIdentityScan ids = ScanIdentity(p.get(), v.size());
    EXPECT_FALSE(ids.identity.found);
    EXPECT_FALSE(ids.clocks.found);
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    EXPECT_FALSE(d.adc.found);
    EXPECT_FALSE(d.fifo.found);
}

TEST(IdData, AMissingTerminatorLeavesSectionTwoEmpty) {
    // Without a terminator the identity record still belongs to section one, where its tag is not
    // looked for.
    const auto v = IdData().Add(BaseClocks(1, 2, 3)).Add(Identity(9, 9, 9)).Finish();
    const auto p = Exact(v);
    const IdIdentityScan ids = ScanIdentity(p.get(), v.size());
    EXPECT_TRUE(ids.clocks.found);
    EXPECT_FALSE(ids.identity.found);
}

TEST(IdData, IdentityRecordsStepDifferentlyInTheTwoScans) {
    // An 18-byte identity record whose size field says 2 holds a second identity record at
    // byte 6: the identity scan steps over all 18 bytes, the description scan only over 6
    // and so reads the inner record too.
    Record outer(0x0080, 18);
    // The step of the description scan is the size field plus the four header bytes, here 2 + 4 =
    // 6.
    outer.Size(2);
    // The inner record is 12 bytes long, so from byte 6 it ends at byte 18, exactly where the
    // outer one ends, and both scans finish at the same place.
    const Record inner = Record(0x0080, 12).Put32(7, 0xABCD);
    std::vector<uint8_t> bytes = outer.Bytes();
    std::copy(inner.Bytes().begin(), inner.Bytes().end(), bytes.begin() + 6);
    std::vector<uint8_t> v = IdData().Terminator().Finish();
    v.insert(v.end(), bytes.begin(), bytes.end());
    // Finish ran before the outer record was appended, so its total of 8 has to be replaced by 8 +
    // 18 = 26; otherwise section two would be empty.
    const uint16_t total = static_cast<uint16_t>(v.size());
    std::memcpy(&v[4], &total, 2);
    const auto p = Exact(v);

    // Bytes 7 to 10 of the outer record are bytes 1 to 4 of the inner one: 00 08 00 00.
    EXPECT_EQ(ScanIdentity(p.get(), v.size()).identity.serial, 0x0800u);
    // The inner record is read after the outer one, so its serial number replaces 0x0800.
    EXPECT_EQ(ScanDescription(p.get(), v.size()).identity.serial, 0xABCDu);
}

TEST(IdData, NoRecordPastTheTotalLengthIsRead) {
    // The total length ends inside the ADC record: the record is not read, whatever its size says.
    const auto full = IdData().Terminator().Add(Identity(1, 2, 3)).Add(Adc(152, 1, 0, 0, 0, kRanges)).Finish();
    // The full image has 6 + 2 + 18 + 152 = 178 bytes. A total of 177 cuts just the last byte of
    // the ADC record, the smallest shortfall that must reject it.
    const size_t total = full.size() - 1;
    const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(total));
    auto v = cut;
    const uint16_t t = static_cast<uint16_t>(total);
    std::memcpy(&v[4], &t, 2);
    const auto p = Exact(v);
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    EXPECT_TRUE(d.identity.found);
    EXPECT_FALSE(d.adc.found);
}

TEST(IdData, AHugeSizeFieldStopsTheSection) {
    // The step would be 0xFFF0 + 4 = 65524 bytes in an image of 34, so the walk ends there and the
    // valid identity record behind it is not reached.
    const auto v = IdData().Terminator().Add(Record(0x0777, 8).Size(0xFFF0)).Add(Identity(1, 2, 3)).Finish();
    const auto p = Exact(v);
    EXPECT_FALSE(ScanIdentity(p.get(), v.size()).identity.found);
    EXPECT_FALSE(ScanDescription(p.get(), v.size()).identity.found);
}

TEST(IdData, ATotalLengthBeyondTheBufferIsBoundedByTheBuffer) {
    // The image has 26 bytes but claims 65535. The size passed by the caller is the limit: with 26
    // the identity record fits, with 25 its last byte is missing and it is dropped.
    const auto v = IdData().Terminator().Add(Identity(1, 2, 3)).Finish(0xFFFF);
    const auto p = Exact(v);
    EXPECT_TRUE(ScanIdentity(p.get(), v.size()).identity.found);
    EXPECT_FALSE(ScanIdentity(p.get(), v.size() - 1).identity.found);
}

TEST(IdData, FieldsOfAShortRecordAtTheEndReadAsAllBitsSet) {
    // A four-byte identity record at the very end: its fields lie past the data.
    const auto v = IdData().Terminator().Add(Record(0x0080, 4)).Finish();
    const auto p = Exact(v);
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    ASSERT_TRUE(d.identity.found);
    EXPECT_EQ(d.identity.type, 0xFFFF);
    EXPECT_EQ(d.identity.serial, 0xFFFFFFFFu);
}

TEST(IdData, ShortAdcRecordCarriesNoTables) {
    // The range table takes bytes 24 to 87 and the bias table bytes 88 to 151. In 104 bytes the
    // first would fit whole and the second would not; then neither is taken, and the 1234 at byte
    // 24 must not show up. The four ranges at bytes 15 to 22 are still read.
    Record adc = Adc(104, 1, 2, 3, 4, kRanges);
    adc.Put16(24, 1234);
    const auto v = IdData().Terminator().Add(adc).Finish();
    const auto p = Exact(v);
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    ASSERT_TRUE(d.adc.found);
    EXPECT_EQ(d.adc.ranges[0], 5000);
    for (size_t i = 0; i < kCalEntries; ++i) {
        EXPECT_EQ(d.adc.rangeCal[i], 10000);
        EXPECT_EQ(d.adc.biasCal[i], 0);
    }
}

TEST(IdData, FullAdcRecordCarriesBothTables) {
    Record adc = Adc(152, 1, 2, 3, 4, kRanges);
    for (size_t i = 0; i < kCalEntries; ++i) {
        adc.Put16(24 + 2 * i, static_cast<uint16_t>(9000 + i));
        // Bias entries are signed. The cast stores -5 as 0xFFFB, which the scan must read back as
        // -5.
        adc.Put16(88 + 2 * i, static_cast<uint16_t>(-static_cast<int>(i)));
    }
    const auto v = IdData().Terminator().Add(adc).Finish();
    const auto p = Exact(v);
    const IdDescriptionScan d = ScanDescription(p.get(), v.size());
    EXPECT_EQ(d.adc.rangeCal[31], 9031);
    EXPECT_EQ(d.adc.biasCal[5], -5);
}

// The expected size is 2 to the power e + w - 1, or 0 when w is 0 or the result needs more than 32
// bits. For {14, 4} that is 2^17 = 131072; {31, 1} gives 2^31, the largest that fits, while {30,
// 3} gives 2^32 and so 0.
struct FifoCase {
    uint8_t e, w;
    uint32_t bytes;
};
// The expected size is left out because a failed comparison prints it anyway.
void PrintTo(const FifoCase &c, std::ostream *os) { CaseFields{os}("exponent", c.e)("width", c.w); }
class FifoTest : public ::testing::TestWithParam<FifoCase> {};
TEST_P(FifoTest, Formula) { EXPECT_EQ(FifoBytes(GetParam().e, GetParam().w), GetParam().bytes); }
INSTANTIATE_TEST_SUITE_P(Sizes, FifoTest,
                         ::testing::Values(FifoCase{14, 4, 131072}, FifoCase{14, 0, 0}, FifoCase{0, 1, 1},
                                           FifoCase{3, 1, 8}, FifoCase{0, 32, 0x80000000u},
                                           FifoCase{31, 1, 0x80000000u}, FifoCase{32, 1, 0}, FifoCase{30, 3, 0},
                                           FifoCase{255, 255, 0}));

} // namespace
} // namespace mivex::test
