// Helpers shared by the generic and the board page-info records.
#pragma once

#include <cstdint>

#include "adc/constants.h"
#include "adc/rounding.h"
#include "mivex/abi.h"

namespace mivex {

// Runs op on a copy of a packed record field and returns the copy: an operation that fails
// leaves the value as it was, one that rounds hands back what took effect.
template <typename T, typename Op>
T ThroughCopy(T value, Op op) {
    op(&value);
    return value;
}

// The record's six start fields as the start-mode operations take them, and back.
inline AdcStartMode StartModeOf(const AdcPageInfo &g) {
    return AdcStartMode{static_cast<int32_t>(g.startSource), g.startInverting, g.startMode,
                        static_cast<int32_t>(g.stopSource),  g.stopInverting,  g.restart};
}

inline void StoreStartMode(AdcPageInfo &g, const AdcStartMode &s) {
    g.startSource = static_cast<uint32_t>(s.startSource);
    g.startInverting = static_cast<uint8_t>(s.startInverting);
    g.stopSource = static_cast<uint32_t>(s.stopSource);
    g.stopInverting = static_cast<uint8_t>(s.stopInverting);
    g.startMode = static_cast<uint8_t>(s.startMode);
    g.restart = static_cast<uint8_t>(s.restart);
}

} // namespace mivex
