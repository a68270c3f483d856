// The schema against the driver: a save writes exactly the schema's keys in its order, a load of
// a section without a key applies the schema's default, and every named value of a setting
// comes back as itself, through the commands and through a settings file.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mivex/settings_schema.hpp"
#include "setting_access.h"
#include "settings_fixture.h"

namespace mivex::test {
namespace {

constexpr char kSection[] = "MIVEX";
constexpr uint32_t kKinds[] = {0, 1, 2};

std::string KeyFor(const schema::FileKey &k, uint32_t ch) {
    std::string name = k.name;
    const size_t mark = name.find("%d");
    if (mark != std::string::npos) name.replace(mark, 2, std::to_string(ch));
    return name;
}

// The keys of a section of a file, in the file's order.
std::vector<std::string> KeysOf(const std::string &path, const char *section) {
    std::istringstream in(Lf(ReadFile(path)));
    std::vector<std::string> keys;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line == std::string("[") + section + "]";
            continue;
        }
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

struct Expected {
    std::string key;
    bool conditional; // written only in some states
};

// The schema's writes of the passes a service runs, in their order.
std::vector<Expected> ExpectedWrites(ServiceKind service, uint32_t inputKind) {
    std::vector<Expected> keys;
    const auto add = [&](const schema::KeyWrite &w, uint32_t ch) {
        if (schema::HasKind(w.kinds, inputKind)) keys.push_back({KeyFor(*w.key, ch), w.when != nullptr});
    };
    std::vector<const schema::PassKeys<schema::KeyWrite> *> passes = {&schema::kGenericWrites};
    if (service == ServiceKind::Board) passes.push_back(&schema::kBoardWrites);
    for (const auto *pass : passes) {
        for (const schema::KeyWrite &w : pass->head) add(w, 0);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (const schema::KeyWrite &w : pass->channel) add(w, ch);
        for (const schema::KeyWrite &w : pass->tail) add(w, 0);
    }
    return keys;
}

// The keys of the file are those of the expected writes, each where it was first written (the
// profile rewrites a key in its line); only a conditional write may not have happened.
void ExpectWrites(const std::vector<std::string> &written, const std::vector<Expected> &expected) {
    std::vector<std::string> placed;
    size_t at = 0;
    for (const Expected &e : expected) {
        if (std::find(placed.begin(), placed.end(), e.key) != placed.end()) continue;
        if (at < written.size() && written[at] == e.key) {
            placed.push_back(written[at++]);
            continue;
        }
        EXPECT_TRUE(e.conditional) << e.key << " not written where the schema has it (key " << at << ")";
    }
    for (; at < written.size(); ++at) ADD_FAILURE() << written[at] << " written where the schema has no such key";
}

TEST_F(SettingsTest, SaveWritesTheSchemaKeysInTheSchemaOrder) {
    struct Case {
        ServiceKind service;
        uint32_t inputKind;
    };
    for (const Case &c : {Case{ServiceKind::Generic, 0}, Case{ServiceKind::Board, 0}, Case{ServiceKind::Board, 1},
                          Case{ServiceKind::Board, 2}}) {
        SCOPED_TRACE("input kind " + std::to_string(c.inputKind));
        Rig rig(c.service, c.inputKind);
        // The external clock: every clock key is written.
        rig.srv().SetClkSource(rig.m(), MIVEX_CLK_EXTERNAL);
        const std::string path =
            PathOf("saved" + std::to_string(static_cast<int>(c.service)) + std::to_string(c.inputKind) + ".ini");
        ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
        ExpectWrites(KeysOf(path, kSection), ExpectedWrites(c.service, c.inputKind));
    }
}

// The state a load leaves: registers, and the parameter block where the values set are kept.
std::vector<uint8_t> StateAfterLoad(ServiceKind service, uint32_t inputKind, const std::string &path) {
    Rig rig(service, inputKind);
    EXPECT_EQ(rig.Load(path, kSection), STATUS_OK);
    std::vector<uint8_t> state(sizeof(SrvParamBlock));
    std::memcpy(state.data(), &rig.params(), sizeof(SrvParamBlock));
    for (uint32_t r : rig.Registers())
        for (int b = 0; b < 4; ++b) state.push_back(static_cast<uint8_t>(r >> (8 * b)));
    return state;
}

// Whether every read of the key by the passes a service runs takes the same default.
bool OneDefault(const schema::FileKey &k, const std::vector<const schema::PassKeys<schema::KeyRead> *> &passes,
                const char *def) {
    for (const auto *pass : passes)
        for (const schema::Rows<schema::KeyRead> *part : {&pass->head, &pass->channel, &pass->tail})
            for (const schema::KeyRead &r : *part)
                if (r.key == &k && std::strcmp(r.def, def) != 0) return false;
    return true;
}

TEST_F(SettingsTest, LoadWithoutAKeyAppliesTheSchemaDefault) {
    const std::string missing = PathOf("missing.ini");
    WriteFile(missing, std::string("[") + kSection + "]\n");
    for (ServiceKind service : {ServiceKind::Generic, ServiceKind::Board}) {
        std::vector<const schema::PassKeys<schema::KeyRead> *> passes = {&schema::kGenericReads};
        if (service == ServiceKind::Board) passes.push_back(&schema::kBoardReads);
        for (uint32_t kind : kKinds) {
            const std::vector<uint8_t> none = StateAfterLoad(service, kind, missing);
            for (const auto *pass : passes) {
                // A key the other pass reads with another default is checked on the service that
                // runs this pass alone, when there is one.
                for (const schema::Rows<schema::KeyRead> *part : {&pass->head, &pass->channel, &pass->tail})
                    for (const schema::KeyRead &r : *part) {
                        if (!OneDefault(*r.key, passes, r.def)) continue;
                        SCOPED_TRACE(std::string(r.key->name) + " = " + r.def + ", input kind " + std::to_string(kind));
                        const std::string explicitly = PathOf("default.ini");
                        std::string body = std::string("[") + kSection + "]\n";
                        for (uint32_t ch = 0; ch < 2; ++ch) body += KeyFor(*r.key, ch) + "=" + r.def + "\n";
                        WriteFile(explicitly, body);
                        EXPECT_EQ(StateAfterLoad(service, kind, explicitly), none);
                    }
            }
        }
    }
}

// The file keeps a pretrigger flag only with the pretrigger on (IsPreTriggerMode 2 or 3).
const schema::Setting *Prerequisite(const schema::Setting &s) {
    return std::strncmp(s.name, "pretrig-flag-", 13) == 0 ? schema::FindSetting("pretrig") : nullptr;
}

// Option settings of the board: each named value set, read back, saved and loaded into a fresh
// board, read back again.
TEST_F(SettingsTest, EveryNamedValueReadsBackAsItself) {
    for (uint32_t kind : kKinds) {
        schema::BoardFacts facts;
        facts.inputKind = kind;
        for (const schema::Setting &s : schema::Settings()) {
            const schema::Domain d = schema::DomainOf(s, facts);
            if (d.kind != schema::DomainKind::Options || !Settable(s)) continue;
            for (const schema::Option &o : d.options) {
                SCOPED_TRACE(std::string(s.name) + " " + o.name + ", input kind " + std::to_string(kind));
                Rig rig(ServiceKind::Board, kind);
                if (const schema::Setting *first = Prerequisite(s)) SetSetting(rig, *first, 0, 1);
                ASSERT_EQ(SetSetting(rig, s, 0, o.value), STATUS_OK);
                EXPECT_EQ(GetSetting(rig, s, 0).value, o.value);
                if (s.fileKeys[0] == nullptr) continue;
                const std::string path = PathOf("option.ini");
                ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
                Rig fresh(ServiceKind::Board, kind);
                ASSERT_EQ(fresh.Load(path, kSection), STATUS_OK);
                EXPECT_EQ(GetSetting(fresh, s, 0).value, o.value) << "after a save and a load";
            }
        }
    }
}

// What the tools learn of a setting's file keys is what the driver reads and writes.
TEST(SchemaDriftTest, EverySettingsFileKeyIsOneTheDriverWrites) {
    for (const schema::Setting &s : schema::Settings())
        for (const schema::FileKey *k : s.fileKeys) {
            if (k == nullptr) continue;
            bool written = false;
            for (const auto *pass : {&schema::kGenericWrites, &schema::kBoardWrites})
                for (const schema::Rows<schema::KeyWrite> *part : {&pass->head, &pass->channel, &pass->tail})
                    for (const schema::KeyWrite &w : *part) written = written || w.key == k;
            EXPECT_TRUE(written) << s.name << ": " << k->name;
        }
}

} // namespace
} // namespace mivex::test
