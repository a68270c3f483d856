#include "traced_base.h"

#include <algorithm>
#include <mutex>

#include "mivex/registers.hpp"

namespace mivexctl {
namespace {

constexpr size_t kTraceCapacity = 65536; // accesses kept per step

// The wrapped base modules of this process, by object: the driver hands the entry function
// nothing but the object.
std::mutex registryLock;
std::vector<TracedBase *> &Registry() {
    static std::vector<TracedBase *> all;
    return all;
}

} // namespace

TracedBase::~TracedBase() {
    const std::lock_guard<std::mutex> lock(registryLock);
    std::vector<TracedBase *> &all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

MIVEX_BASE_ENTRY TracedBase::Wrap(void *object, MIVEX_BASE_ENTRY entry) {
    const std::lock_guard<std::mutex> lock(registryLock);
    object_ = object;
    entry_ = entry;
    Registry().push_back(this);
    return &TracedBase::Entry;
}

MIVEX_STATUS MIVEX_CALL TracedBase::Entry(void *base, void *reserved, uint32_t cmd, void *record) {
    TracedBase *traced = nullptr;
    {
        const std::lock_guard<std::mutex> lock(registryLock);
        for (TracedBase *t : Registry())
            if (t->object_ == base) traced = t;
    }
    if (traced == nullptr) return STATUS_BAD_ARG;
    const MIVEX_STATUS status = traced->entry_(base, reserved, cmd, record);
    if (record != nullptr) traced->Seen(cmd, *static_cast<const REG_ACCESS *>(record));
    return status;
}

void TracedBase::Seen(uint32_t cmd, const REG_ACCESS &a) {
    if (cmd == REGCMD_READ && a.reg == mivex::kBlockIdRegister) roles_.Saw(a.block, a.value);
    if (!recording_) return;
    if (log_.size() < kTraceCapacity) log_.push_back(RegisterAccess{cmd, a.block, a.reg, a.value});
    ++count_;
}

void TracedBase::Clear() {
    log_.clear();
    count_ = 0;
}

std::vector<DecodedAccess> TracedBase::Decoded() const {
    std::vector<DecodedAccess> out;
    out.reserve(log_.size());
    for (const RegisterAccess &a : log_) out.push_back(DecodeAccess(a, roles_));
    return out;
}

} // namespace mivexctl
