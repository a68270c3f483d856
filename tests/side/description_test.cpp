/*
 * Checks how a module's description is put together from three layers: built-in defaults, records
 * in the binary ID data, and the key and value list, with later layers overriding earlier ones.
 * Most of the work is in one parameterised test, whose rows supply optional ID data, a list and a
 * check on the finished module. Further tests cover the comparison of the configured serial number
 * with the one in the ID data, and the identity text. On success the creation status carries the
 * module type instead of a fixed success code, so the tests compare it with the type.
 */
#include <gtest/gtest.h>

#include <functional>

#include "case_print.h"
#include "id_builder.h"
#include "module_fixture.h"
#include "service/service.h"

namespace mivex::test {
namespace {

// The first and last ranges differ from the defaults of 10000 and 100, so values taken from a
// record can be told from untouched ones.
const uint16_t kRanges[4] = {5000, 1000, 200, 50};

// The complete set of defaults, shared by the tests that supply no ID data. A type of 0xFFFF, a
// version of 0xFF and a serial number of -1 stand for values that nothing has supplied.
// Calibration entries start at 10000 for range and 0 for bias.
void ExpectDefaults(const CmMivex &m) {
    EXPECT_EQ(m.Type(), 0xFFFFu);
    EXPECT_EQ(m.Version(), 0xFFu);
    EXPECT_EQ(m.SerialNumber(), -1);
    EXPECT_EQ(m.IdentityVersion(), 16u);
    const BaseEnvironment &e = m.BaseEnv();
    EXPECT_EQ(e.refGen1, 60000000u);
    EXPECT_EQ(e.refGen2, 50000000u);
    EXPECT_EQ(e.sysRefGen, 66666667u);
    EXPECT_EQ(e.extClk, 30000000u);
    EXPECT_EQ(e.refPvs, 2500u);
    const AdcDescription &d = m.Description();
    EXPECT_STREQ(d.dlgName, "adcmivexsrvdlg");
    EXPECT_EQ(d.extClk, 100000000u);
    EXPECT_EQ(d.adcCount, 2u);
    EXPECT_EQ(d.subType, 0u);
    EXPECT_EQ(d.refGen0, 400000000u);
    EXPECT_EQ(d.refGen1, 300000000u);
    EXPECT_EQ(d.ranges[0], 10000u);
    EXPECT_EQ(d.ranges[3], 100u);
    EXPECT_EQ(d.bits, 14u);
    EXPECT_EQ(d.encoding, 1u);
    EXPECT_EQ(d.minRate, 1000000u);
    EXPECT_EQ(d.maxRate, 400000000u);
    EXPECT_EQ(d.inpRange, 500u);
    EXPECT_EQ(d.fifoSize, 65536u);
    EXPECT_EQ(d.version, 16u);
    for (size_t i = 0; i < kCalEntries; ++i) {
        EXPECT_EQ(d.rangeCal[i], 10000);
        EXPECT_EQ(d.biasCal[i], 0);
    }
}

TEST(Description, AutoWithoutIdDataHasEveryDefault) {
    char text[kIdentityTextSize];
    // Filling the buffer first shows that the text and its terminator were really written, since
    // leftover characters would break the comparison.
    std::memset(text, 'x', sizeof text);
    Made made = MakeAuto(nullptr, text);
    // This is a success: the status is the module type, and without ID data that type is 0xFFFF.
    EXPECT_EQ(made.status, 0xFFFFu);
    ASSERT_NE(made.module, nullptr);
    ExpectDefaults(*made.module);
    EXPECT_STREQ(text, "type=0xFFFF\nversion=0xFF\npid=0xFFFFFFFF\n");
    // The serial number is shown in hexadecimal as an unsigned value, so -1 becomes FFFFFFFF.
    EXPECT_STREQ(made.module->Name(), "CWYN_FFFFFFFF");
    // The default ADC count is 2, yet there is one service: the count does not multiply services.
    EXPECT_EQ(made.module->Services().size(), 1u);
    EXPECT_EQ(made.module->SubParameters(), nullptr);
    EXPECT_EQ(made.module->BaseParameters(), nullptr);
}

TEST(Description, AnEmptyListKeepsEveryDefault) {
    Made made = MakeFromList(nullptr, {});
    ASSERT_NE(made.module, nullptr);
    ExpectDefaults(*made.module);
}

// One row of the merge table. The ID data is given as a builder function, so it is assembled when
// the test runs rather than during static initialisation of the table.
struct MergeCase {
    const char *name;
    std::function<std::vector<uint8_t>()> id; // null: no ID data
    Params params;
    std::function<void(const CmMivex &)> check;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, Merges) {
    const MergeCase &c = GetParam();
    std::vector<uint8_t> id;
    // An empty std::function throws when called, so the builder is tested first. The next line
    // then passes a null pointer, which means no ID data at all, rather than an empty byte list.
    if (c.id) id = c.id();
    Made made = MakeFromList(c.id ? &id : nullptr, c.params);
    ASSERT_NE(made.module, nullptr) << std::hex << made.status;
    // This holds for every row, including those where the list overrides the type, so the returned
    // status reflects the merged type and not the one in the ID data.
    EXPECT_EQ(made.status, made.module->Type());
    c.check(*made.module);
}

// ID data with two groups of records, each closed by a terminator: the base records first, then
// identity, ADC and limits. The values differ from the defaults checked above, so a field that was
// not taken over stands out.
std::vector<uint8_t> FullId() {
    return IdData()
        .Add(BaseClocks(61000000, 51000000, 2000))
        .Add(BaseFifo(14, 4))
        .Terminator()
        .Add(Identity(0x1234, 0x55, 0x20))
        .Add(Adc(152, 1, 3, 410000000, 310000000, kRanges))
        .Add(AdcLimits(12, 2, 2000000, 250000000, 1000))
        .Terminator()
        .Finish();
}

const MergeCase kMergeCases[] = {
    {"IdDataOverDefaults",
     FullId,
     {},
     [](const CmMivex &m) {
         EXPECT_EQ(m.Type(), 0x55u);
         EXPECT_EQ(m.Version(), 0x20u);
         EXPECT_EQ(m.SerialNumber(), 0x1234);
         EXPECT_STREQ(m.Name(), "CWYN_1234");
         EXPECT_EQ(m.BaseEnv().refGen1, 61000000u);
         EXPECT_EQ(m.BaseEnv().refGen2, 51000000u);
         EXPECT_EQ(m.BaseEnv().refPvs, 2000u);
         // The clock record carries no system reference, so this field keeps its default while its
         // neighbours change.
         EXPECT_EQ(m.BaseEnv().sysRefGen, 66666667u);
         const AdcDescription &d = m.Description();
         EXPECT_EQ(d.adcCount, 1u);
         EXPECT_EQ(d.subType, 3u);
         EXPECT_EQ(d.refGen0, 410000000u);
         EXPECT_EQ(d.ranges[1], 1000u);
         // The ADC record is not the origin of this version: it follows the identity record, whose
         // version is 0x20.
         EXPECT_EQ(d.version, 0x20u);
         // The size is derived from the FIFO record: 14 and 4 lead to 2^14 * 4 * 2 = 131072
         // instead of the default 65536.
         EXPECT_EQ(d.fifoSize, 131072u);
         EXPECT_EQ(d.bits, 12u);
         EXPECT_EQ(d.encoding, 2u);
         EXPECT_EQ(d.minRate, 2000000u);
         EXPECT_EQ(d.maxRate, 250000000u);
         EXPECT_EQ(d.inpRange, 1000u);
     }},
    {"ListOverIdData",
     FullId,
     {{"wyn", "0x77"},    {"ver", "3"},       {"refgen1", "1000"},     {"refgen2", "2000"}, {"sysrefgen", "3000"},
      {"extclk", "4000"}, {"refpvs", "5000"}, {"adccnt", "2"},         {"subtype", "4"},    {"refgen0", "6000"},
      {"range0", "7000"}, {"range3", "10"},   {"bits", "16"},          {"encoding", "0"},   {"minrate", "1"},
      {"maxrate", "2"},   {"inprange", "3"},  {"adcfifosize", "4096"}, {"version", "0x30"}, {"dlgtype", "mypages"}},
     [](const CmMivex &m) {
         // The list replaces the type 0x55 from the ID data, and the creation status changes with
         // it to 0x77.
         EXPECT_EQ(m.Type(), 0x77u);
         EXPECT_EQ(m.Version(), 3u);
         EXPECT_EQ(m.BaseEnv().refGen1, 1000u);
         EXPECT_EQ(m.BaseEnv().refGen2, 2000u);
         EXPECT_EQ(m.BaseEnv().sysRefGen, 3000u);
         EXPECT_EQ(m.BaseEnv().extClk, 4000u);
         EXPECT_EQ(m.BaseEnv().refPvs, 5000u);
         const AdcDescription &d = m.Description();
         EXPECT_STREQ(d.dlgName, "mypages");
         EXPECT_EQ(d.adcCount, 2u);
         EXPECT_EQ(d.subType, 4u);
         EXPECT_EQ(d.refGen0, 6000u);
         EXPECT_EQ(d.refGen1, 1000u); // "refgen1" feeds both records
         EXPECT_EQ(d.ranges[0], 7000u);
         // The list names range0 and range3, so the entry between them still shows the ID data:
         // ranges are overridden one by one, not as a set.
         EXPECT_EQ(d.ranges[1], 1000u);
         EXPECT_EQ(d.ranges[3], 10u);
         EXPECT_EQ(d.bits, 16u);
         EXPECT_EQ(d.encoding, 0u);
         EXPECT_EQ(d.minRate, 1u);
         EXPECT_EQ(d.maxRate, 2u);
         EXPECT_EQ(d.inpRange, 3u);
         EXPECT_EQ(d.fifoSize, 4096u);
         EXPECT_EQ(d.version, 0x30u);
     }},
    {"ShortAdcRecord",
     [] { return IdData().Terminator().Add(Adc(104, 1, 5, 11, 12, kRanges)).Finish(); },
     {},
     [](const CmMivex &m) {
         const AdcDescription &d = m.Description();
         EXPECT_EQ(d.adcCount, 1u);
         EXPECT_EQ(d.subType, 5u);
         EXPECT_EQ(d.refGen0, 11u);
         EXPECT_EQ(d.refGen1, 12u);
         EXPECT_EQ(d.ranges[2], 200u);
         EXPECT_EQ(d.version, 16u); // no identity record: the identity version stays 16
         // The short record leaves the calibration at its defaults. With the longer record of 152,
         // by contrast, entries left at zero are taken over as 0, as the calibration row further
         // down shows.
         for (size_t i = 0; i < kCalEntries; ++i) {
             EXPECT_EQ(d.rangeCal[i], 10000);
             EXPECT_EQ(d.biasCal[i], 0);
         }
     }},
    {"LimitsWithoutAdcRecordIgnored",
     [] { return IdData().Terminator().Add(AdcLimits(8, 2, 5, 6, 7)).Finish(); },
     {},
     [](const CmMivex &m) {
         // The limits would have set 8 bits and encoding 2. Without an ADC record in the same data
         // they have no effect.
         EXPECT_EQ(m.Description().bits, 14u);
         EXPECT_EQ(m.Description().encoding, 1u);
         EXPECT_EQ(m.Description().maxRate, 400000000u);
     }},
    {"IdentityType601AddsSubtypeFlag",
     [] { return IdData().Terminator().Add(Identity(5, 601, 1)).Add(Adc(152, 2, 1, 0, 0, kRanges)).Finish(); },
     {},
     [](const CmMivex &m) {
         // Identity type 601 adds 0x100 to the subtype from the ADC record: 1 becomes 0x101.
         EXPECT_EQ(m.Description().subType, 0x101u);
         EXPECT_EQ(m.IdentityType(), 601u);
     }},
    {"IdentityType600AddsSubtypeFlag",
     [] { return IdData().Terminator().Add(Identity(5, 600, 1)).Add(Adc(152, 2, 0, 0, 0, kRanges)).Finish(); },
     {},
     [](const CmMivex &m) { EXPECT_EQ(m.Description().subType, 0x100u); }},
    {"FifoWidthZeroGivesZero",
     [] { return IdData().Add(BaseFifo(14, 0)).Terminator().Finish(); },
     {},
     [](const CmMivex &m) { EXPECT_EQ(m.Description().fifoSize, 0u); }},
    {"AdcCountHexZeroMeansNoService",
     nullptr,
     {{"adccnt", "0x0"}},
     [](const CmMivex &m) {
         // An explicit zero is a real value and removes the service, so AdcService() returns null.
         // An empty value, tested in the next row, counts as not given and keeps what the ID data
         // says.
         EXPECT_EQ(m.Description().adcCount, 0u);
         EXPECT_TRUE(m.Services().empty());
         EXPECT_EQ(m.AdcService(), nullptr);
     }},
    {"EmptyValueKeepsIdValue",
     [] { return IdData().Terminator().Add(Adc(152, 1, 0, 0, 0, kRanges)).Finish(); },
     {{"adccnt", ""}},
     [](const CmMivex &m) { EXPECT_EQ(m.Description().adcCount, 1u); }},
    {"KeyInsideSectionIgnoredButDlgtypeFound",
     nullptr,
     {{"#begin", ""}, {"bits", "8"}, {"dlgtype", "hidden"}, {"#end", ""}},
     [](const CmMivex &m) {
         // Ordinary keys between #begin and #end are skipped, so bits stays at 14. The dialog name
         // is looked up without regard to sections and is found there.
         EXPECT_EQ(m.Description().bits, 14u);
         EXPECT_STREQ(m.Description().dlgName, "hidden");
     }},
    {"EmptyDlgtypeKeepsDefault",
     nullptr,
     {{"dlgtype", ""}},
     [](const CmMivex &m) { EXPECT_STREQ(m.Description().dlgName, "adcmivexsrvdlg"); }},
    {"LongDlgtypeIsCut",
     nullptr,
     {{"dlgtype", std::string(100, 'p')}},
     [](const CmMivex &m) { EXPECT_EQ(std::string(m.Description().dlgName), std::string(63, 'p')); }},
    {"CalibrationKeysByIndex",
     nullptr,
     {{"rangedeviation1101", "9990"},
      {"biasdeviation0010", "-12"},
      {"biasdeviation0000", "0x1FFFF"},
      {"rangedeviation0000", "0xFFFF"}},
     [](const CmMivex &m) {
         const AdcDescription &d = m.Description();
         // The key's digits form the index: the last counts 1, the third counts 4, and the first
         // two together add 24 when both are 1. So 1101 is 24 + 1 = 25, and 0010 is 4.
         EXPECT_EQ(d.rangeCal[25], 9990);
         EXPECT_EQ(d.biasCal[4], -12);
         EXPECT_EQ(d.biasCal[0], 0); // the low 16 bits of 0x1FFFF are 0xFFFF: no value
         // 0xFFFF means no value for the range keys too, so the default of 10000 stays.
         EXPECT_EQ(d.rangeCal[0], 10000);
         // The neighbour of entry 25 is checked to show that a key changes its own entry alone.
         EXPECT_EQ(d.rangeCal[24], 10000);
     }},
    {"CalibrationFromIdThenList",
     [] {
         Record adc = Adc(152, 2, 0, 0, 0, kRanges);
         // Range calibration starts at byte 24 of the record with two bytes per entry, so entry 3
         // lies at 24 + 2 * 3 = 30.
         adc.Put16(24 + 2 * 3, 9500);
         return IdData().Terminator().Add(adc).Finish();
     },
     {{"rangedeviation0002", "9000"}},
     [](const CmMivex &m) {
         EXPECT_EQ(m.Description().rangeCal[3], 9500);
         EXPECT_EQ(m.Description().rangeCal[2], 9000);
         // This entry was left at zero in the record, and that zero replaces the default of 10000.
         // The list then overrides entry 2 and leaves its neighbours as the record set them.
         EXPECT_EQ(m.Description().rangeCal[1], 0);
     }},
    {"FifoKeyOverFormula",
     [] { return IdData().Add(BaseFifo(14, 4)).Terminator().Finish(); },
     {{"adcfifosize", "1024"}},
     [](const CmMivex &m) { EXPECT_EQ(m.Description().fifoSize, 1024u); }},
    {"ListValuesMayBeNegativeButNotMinusOne",
     nullptr,
     {{"extclk", "-2"}, {"refpvs", "-1"}},
     [](const CmMivex &m) {
         // Negative text wraps to 32 bits, so -2 becomes 0xFFFFFFFE. The value -1 would be
         // 0xFFFFFFFF, which marks a missing value, so refPvs keeps its default of 2500.
         EXPECT_EQ(m.BaseEnv().extClk, 0xFFFFFFFEu);
         EXPECT_EQ(m.BaseEnv().refPvs, 2500u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, ::testing::ValuesIn(kMergeCases), RowName<MergeCase>);

struct SerialCase {
    const char *pid; // null: no "pid" entry
    bool withId;
    bool passes;
};
// GoogleTest finds this overload by argument type and uses it in failure messages, in place of a
// raw byte dump of the structure.
void PrintTo(const SerialCase &c, std::ostream *os) { CaseFields{os}("pid", c.pid)("with ID data", c.withId); }

class SerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialTest, ChecksTheConfiguredSerialNumber) {
    const SerialCase &c = GetParam();
    // The ID data holds 0x1234, which is 4660 in decimal, so both notations in the table match it.
    // A pid of "0" or an empty one switches the comparison off, and without ID data there is no
    // serial number to compare, so even 0x1235 passes.
    const std::vector<uint8_t> id = IdData().Terminator().Add(Identity(0x1234, 1, 1)).Finish();
    Params params;
    if (c.pid != nullptr) params.push_back({"pid", c.pid});
    Made made = MakeFromList(c.withId ? &id : nullptr, params);
    if (c.passes) {
        EXPECT_NE(made.module, nullptr);
    } else {
        EXPECT_EQ(made.status, STATUS_FAILED);
        EXPECT_EQ(made.module, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialTest,
                         ::testing::Values(SerialCase{"0x1234", true, true}, SerialCase{"4660", true, true},
                                           SerialCase{"0x1235", true, false}, SerialCase{"0", true, true},
                                           SerialCase{"", true, true}, SerialCase{nullptr, true, true},
                                           SerialCase{"0x1235", false, true}));

TEST(Description, SerialCheckFailureWritesNoObject) {
    const std::vector<uint8_t> id = IdData().Terminator().Add(Identity(7, 1, 1)).Finish();
    const std::vector<SIDE_PARAM> list = MakeList({{"pid", "8"}});
    // A recognisable pointer value that is compared but not dereferenced. If the failing call
    // wrote anything to the output, even null, the last check would notice.
    void *object = reinterpret_cast<void *>(0x1234);
    EXPECT_EQ(InitData(&object, id.data(), list.data(), 1), STATUS_FAILED);
    EXPECT_EQ(object, reinterpret_cast<void *>(0x1234));
}

TEST(Description, IdentityTextShowsTheIdValuesBeforeTheListOverrides) {
    const std::vector<uint8_t> id = IdData().Terminator().Add(Identity(0xBEEF, 0x1A2, 0x11)).Finish();
    char text[kIdentityTextSize];
    Made made = MakeAuto(&id, text);
    ASSERT_NE(made.module, nullptr);
    // The status again carries the type, here from the identity record, and the module name takes
    // its digits from the same serial number as the text.
    EXPECT_EQ(made.status, 0x1A2u);
    EXPECT_STREQ(text, "type=0x1A2\nversion=0x11\npid=0xBEEF\n");
    EXPECT_STREQ(made.module->Name(), "CWYN_BEEF");
}

TEST(Description, IdentityTextIsCutToItsBuffer) {
    char text[64];
    // The limit passed is 10 although the array is larger, so the cut must follow the argument:
    // nine characters and the terminator, which shortens 0xFFFF to 0xFF.
    FormatIdentity(text, 10, 0xFFFF, 0xFF, -1);
    EXPECT_STREQ(text, "type=0xFF");
}

} // namespace
} // namespace mivex::test
