// The settings schema on its own: names and keys are unique, every key a pass reads is listed,
// and every setting has a domain with a rule on each input kind.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mivex/settings_schema.hpp"

namespace mivex::test {
namespace {

namespace schema = mivex::schema;

TEST(SchemaTest, NamesAndKeysAreUnique) {
    std::set<std::string> names;
    for (const schema::Setting &s : schema::Settings()) EXPECT_TRUE(names.insert(s.name).second) << s.name;
    std::set<std::string> keys;
    for (const schema::FileKey *k : schema::kFileKeys) EXPECT_TRUE(keys.insert(k->name).second) << k->name;
}

TEST(SchemaTest, EveryKeyOfAPassIsListedAndHasAnEffectiveRead) {
    for (const schema::PassKeys<schema::KeyRead> *pass : {&schema::kGenericReads, &schema::kBoardReads})
        for (const schema::Rows<schema::KeyRead> *part : {&pass->head, &pass->channel, &pass->tail})
            for (const schema::KeyRead &r : *part) EXPECT_EQ(schema::FindFileKey(r.key->name), r.key) << r.key->name;
    for (const schema::PassKeys<schema::KeyWrite> *pass : {&schema::kGenericWrites, &schema::kBoardWrites})
        for (const schema::Rows<schema::KeyWrite> *part : {&pass->head, &pass->channel, &pass->tail})
            for (const schema::KeyWrite &w : *part)
                EXPECT_NE(schema::EffectiveRead(*w.key), nullptr) << w.key->name << " is written but never read";
    EXPECT_STREQ(schema::EffectiveRead(schema::key::kClockSource)->def, "129") << "the board pass reads it last";
    EXPECT_STREQ(schema::DefaultText(*schema::FindSetting("rate")), "100000000.0");
    EXPECT_EQ(schema::DefaultText(*schema::FindSetting("ctrl-flag")), nullptr);
}

TEST(SchemaTest, EverySettingHasADomainOnEachInputKind) {
    for (uint32_t kind : {0u, 1u, 2u}) {
        schema::BoardFacts facts;
        facts.inputKind = kind;
        facts.clock = 400e6;
        facts.channelRange[0] = facts.channelRange[1] = 0.5;
        for (const schema::Setting &s : schema::Settings()) {
            SCOPED_TRACE(std::string(s.name) + " kind " + std::to_string(kind));
            const schema::Domain d = schema::DomainOf(s, facts);
            EXPECT_FALSE(d.rule.empty());
            if (d.kind == schema::DomainKind::Range) {
                EXPECT_LE(d.min, d.max);
            }
            if (d.kind == schema::DomainKind::Options) {
                EXPECT_FALSE(d.options.empty());
            }
            EXPECT_EQ(d.kind == schema::DomainKind::Options, s.type == schema::Type::Option);
        }
    }
}

TEST(SchemaTest, RateListsTheDividedClock) {
    schema::BoardFacts facts;
    facts.clock = 400e6;
    const schema::Domain d = schema::DomainOf(*schema::FindSetting("rate"), facts);
    EXPECT_EQ(d.values, (std::vector<double>{400e6, 200e6, 100e6, 50e6, 25e6}));
    EXPECT_EQ(d.min, 1e6);
    EXPECT_EQ(d.max, 400e6);
}

} // namespace
} // namespace mivex::test
