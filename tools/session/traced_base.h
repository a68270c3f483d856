// A base module's entry function wrapped, so that every register access the driver makes
// through it is seen, whichever provider the base module comes from. The blocks are told
// apart by the IDs the capture reads; while recording, each access is kept for a step's trace.
#pragma once

#include <cstdint>
#include <vector>

#include "mivex/abi.h"
#include "register_view.h"

namespace mivexctl {

class TracedBase {
public:
    TracedBase() = default;
    TracedBase(const TracedBase &) = delete;
    TracedBase &operator=(const TracedBase &) = delete;
    ~TracedBase();

    // Watches the accesses to `object`; returns the entry function to hand to the driver in
    // place of `entry`.
    MIVEX_BASE_ENTRY Wrap(void *object, MIVEX_BASE_ENTRY entry);
    void Record(bool on) { recording_ = on; }
    void Clear();
    // Accesses made since the last clear; more than Decoded() lists when the log ran full.
    uint32_t count() const { return count_; }
    std::vector<DecodedAccess> Decoded() const;

private:
    static MIVEX_STATUS MIVEX_CALL Entry(void *base, void *reserved, uint32_t cmd, void *record);
    void Seen(uint32_t cmd, const REG_ACCESS &access);

    void *object_ = nullptr;
    MIVEX_BASE_ENTRY entry_ = nullptr;
    bool recording_ = false;
    uint32_t count_ = 0;
    std::vector<RegisterAccess> log_;
    BlockRoles roles_;
};

} // namespace mivexctl
