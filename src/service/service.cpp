/*
 * Runs a service's commands and binds its shared block. Dispatch looks the code up, checks the
 * mode and calls the handler while holding the named mutex. OpenShared opens that mutex first and
 * creates or joins the block under it; tail_ then points into the mapped view and is valid only as
 * long as the view is. The handlers here are base forms that a derived service overrides.
 */
#include "service/service.h"

#include <cstdio>
#include <cstring>

#include "platform/object_name.h"
#include "service/module.h"
#include "service/text.h"

namespace mivex {

namespace {

constexpr uint32_t kNameBufferSize = 260;

// Passes through the untyped context of SharedMemory::Open; FillNewBlock casts it back, so both
// must agree on this type.
struct BlockSource {
    const void *block;
    uint32_t length;
};

// A new shared block: the opener's parameter block, then the tail words at -1.
void FillNewBlock(void *view, uint32_t, const void *context) {
    const BlockSource *src = static_cast<const BlockSource *>(context);
    std::memcpy(view, src->block, src->length);
    // The tail follows the 349-byte block unaligned: every byte of it is 0xFF.
    std::memset(static_cast<uint8_t *>(view) + src->length, 0xFF, kSharedTailSize);
}

} // namespace

CService::CService(CModule *owner) : CService(owner, CommandTable(kBaseCommands)) {}

// CommandTable holds just a pointer and a count, so the rows must outlive the service, as a static
// array does.
CService::CService(CModule *owner, CommandTable commands) : commands_(commands), module_(owner) {
    std::strcpy(name_, "ADCMIVEX");
}

MIVEX_STATUS CService::Dispatch(CModule *module, uint32_t code, uint32_t mode, void *arg, uint32_t *reply) {
    const CMD_ENTRY *entry = commands_.Find(code);
    if (entry == nullptr) return STATUS_UNSUPPORTED;
    // Both refusals come before the lock, so a rejected command does not wait for another process.
    if (mode == 2 && (entry->flags & kCmdQuery) == 0) return STATUS_NOT_IN_MODE;
    MutexHold hold(mutex_);
    return (this->*(entry->handler))(module, reply, code, arg);
}

CService::~CService() {
    mutex_.Close();
    sharedMemory_.Close();
    tail_ = nullptr;
}

void CService::SetName(const char *name) { CopyText(name_, name); }

void CService::OpenShared(const void *block, uint32_t length) {
    char safeName[sizeof name_ * 3];
    platform::SafeObjectName(name_, safeName, sizeof safeName);
    char objectName[kNameBufferSize];
    // The serial number ends both object names, so equally named services on modules 7 and 8 do
    // not share a block. A service without an owner uses -1.
    const int serial = module_ != nullptr ? module_->SerialNumber() : -1;
    // Without its mutex a service gets no block either, so that binding fails rather than run
    // commands unlocked.
    if (!mutex_.IsOpen()) {
        std::snprintf(objectName, sizeof objectName, "mutex_%s_%d", safeName, serial);
        if (!mutex_.Open(objectName)) return;
    }
    if (View() != nullptr) return;
    {
        // Held from creation until the block is filled, so another process opening the same
        // service cannot see it half written. The scope ends before the Close below, as the hold
        // must unlock a mutex that is still open.
        MutexHold hold(mutex_);
        std::snprintf(objectName, sizeof objectName, "fm_%s_%d", safeName, serial);
        const BlockSource source{block, length};
        // A 349-byte parameter block gives a mapping of 349 + 36 = 385 bytes, with tail_ at offset
        // 349. If the block already exists, its contents stay and the opener's block is not
        // copied.
        if (sharedMemory_.Open(objectName, length + kSharedTailSize, FillNewBlock, &source, nullptr))
            tail_ = static_cast<uint8_t *>(View()) + length;
    }
    // A failed bind leaves no object behind.
    if (View() == nullptr) mutex_.Close();
}

int32_t CService::TailWord(uint32_t index) const {
    int32_t word = 0;
    // Copied as bytes because the address may be unaligned: after a 349-byte block, word 8 starts
    // at offset 381. An index of 9 or more yields 0.
    if (tail_ != nullptr && index < kSharedTailWords) std::memcpy(&word, tail_ + index * sizeof word, sizeof word);
    return word;
}

void CService::SetDlgEntry(MIVEX_PROPDLG entry) { dlgEntry_ = entry; }

MIVEX_STATUS CService::HasCommand(uint32_t code) {
    return commands_.Find(code) != nullptr ? STATUS_OK : STATUS_UNSUPPORTED;
}

MIVEX_STATUS CService::ApplyPageInfo(CModule *, void *) { return STATUS_OK; }

MIVEX_STATUS CService::Capture(CModule *, uint32_t *, uint32_t, void *arg) {
    // arg must have room for two 32-bit words; only null is checked here.
    if (arg == nullptr) return STATUS_BAD_ARG;
    uint32_t *words = static_cast<uint32_t *>(arg);
    words[0] = captured_;
    words[1] = attributes_;
    return STATUS_OK;
}

MIVEX_STATUS CService::Release(CModule *, uint32_t *, uint32_t, void *) { return STATUS_OK; }

MIVEX_STATUS CService::Free(CModule *, uint32_t *, uint32_t, void *) { return STATUS_UNSUPPORTED; }

MIVEX_STATUS CService::GetInstanceInfo(CModule *, uint32_t *, uint32_t, void *) { return STATUS_UNSUPPORTED; }

} // namespace mivex
