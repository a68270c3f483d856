// The settings that `set`, `get` and `show` know by name: one row each, read back through the
// driver's get commands and written through its set commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mivex/client.hpp"

namespace mivexctl {

enum class Unit { Hz, Volt, Plain, Hex, Flag };

using Svc = mivex::client::AdcService;
using Value = mivex::client::Result<double>;

struct Setting {
    const char *name;  // as typed: "rate"
    const char *label; // as printed: "sampling rate"
    Unit unit;
    bool perChannel;
    bool integer; // the value is a 32-bit unsigned word
    std::function<Value(const Svc &, uint32_t ch)> get;
    std::function<Value(const Svc &, uint32_t ch, double)> set; // empty: read only
};

const std::vector<Setting> &Settings();
const Setting *FindSetting(const std::string &name);

std::string FormatValue(Unit unit, double v);

} // namespace mivexctl
