// Every setting of the schema read and written as a host does: the ADC command of the schema's
// get and set codes with the record that command takes, on a board service.
#pragma once

#include "mivex/settings_schema.hpp"
#include "settings_fixture.h"

namespace mivex::test {

struct Reading {
    double value;
    MIVEX_STATUS status;
};

// The setting's value on channel ch (ignored for settings of the whole submodule).
Reading GetSetting(Rig &rig, const schema::Setting &s, uint32_t ch);
// Writes value through the set command, the other fields of its record as they are.
MIVEX_STATUS SetSetting(Rig &rig, const schema::Setting &s, uint32_t ch, double value);
// False for a setting without a command of its own (derived or read only).
bool Settable(const schema::Setting &s);

} // namespace mivex::test
