// The settings that `set`, `get` and `show` know by name: one row each, read back through the
// driver's get commands and written through its set commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mivex/client.hpp"
#include "mivex/settings_schema.hpp"

namespace mivexctl {

enum class Unit { Hz, Volt, Decibel, Plain, Hex, Flag };

using Svc = mivex::client::AdcService;
using Value = mivex::client::Result<double>;
using Getter = std::function<Value(const Svc &, uint32_t ch)>;
using Setter = std::function<Value(const Svc &, uint32_t ch, double)>;

// A code with a name that `set` accepts in place of the number.
struct Symbol {
    const char *name;
    uint32_t value;
    const char *meaning;
};

// A row of the settings schema with the tool's means to read and write it. Everything but the
// accessors is filled from the row when the table is built.
struct Setting {
    const mivex::schema::Setting *row;
    const char *name;  // as typed: "rate"
    const char *label; // as printed: "sampling rate"
    Unit unit;
    bool perChannel;
    bool integer; // the value is a 32-bit unsigned word
    Getter get;
    Setter set; // empty: read only
    uint32_t getCode;
    uint32_t setCode;
    const char *iniKey;          // settings-file key ("%d": the channel), empty: not saved
    std::vector<Symbol> symbols; // named codes
    bool derived;                // computed from other settings, never set
};

// The schema's settings in its order, each with its accessors.
const std::vector<Setting> &Settings();
const Setting *FindSetting(const std::string &name);
// Whether a setting follows the schema's rule; the board's special cases key on the rule.
inline bool Is(const Setting &s, mivex::schema::Rule rule) { return s.row->rule == rule; }
// The setting of a rule only one row has (InputRange, Gain, Rate, ClockSource, ...).
const Setting &WithRule(mivex::schema::Rule rule);
// A setting as a user may name it: its name, its label with dashes ("sampling-rate") or its
// settings-file key (a per-channel key such as InputRange1 names its channel too), case ignored.
const Setting *ResolveSetting(const std::string &word, std::optional<uint32_t> *channel);
// The name of the setting a mistyped word most likely means, or empty.
std::string SettingSuggestion(const std::string &word);
std::vector<std::string> SettingNames();

std::string FormatValue(Unit unit, double v);
// The board holds what was asked: words exactly, reals to the last few digits of a double.
bool Holds(const Setting &s, double asked, double held);
// The unit a setting has on an input kind: the gain is a plain ratio on fixed ranges, dB elsewhere.
Unit UnitOn(const Setting &s, uint32_t inputKind);
// A value as shown: formatted in its unit on the input kind, or the status when there is none.
std::string Cell(const Setting &s, const Value &v, uint32_t inputKind = 0);
// "input range (ch 1)", or the label alone for a setting of the whole submodule.
std::string Where(const Setting &s, uint32_t ch);
// A value as typed for a set: a number (hexadecimal for words), a named code, or a number with
// an SI prefix and the unit ("100M", "120MHz", "250mV"); false with what was expected.
bool ParseValue(const Setting &s, const std::string &text, double *out, std::string *expected);

} // namespace mivexctl
