// CService: name and number, the command registry, dispatch under the named mutex, and the
// shared block common to every process that opens the same service of the same submodule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mivex/abi.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "service/command_table.h"

namespace mivex {

// A service name's field, its terminating NUL included.
constexpr size_t kServiceNameSize = 16;

// Words of the shared block after the parameter block, each -1 when the block is created.
constexpr uint32_t kSharedTailWords = 9;
constexpr uint32_t kSharedTailSize = kSharedTailWords * 4;

// Holds the mutex for one scope when it is open; one that is not open is skipped.
class MutexHold {
public:
    explicit MutexHold(platform::NamedMutex &m) : mutex_(m.IsOpen() ? &m : nullptr) {
        if (mutex_ != nullptr) mutex_->Lock();
    }
    ~MutexHold() {
        if (mutex_ != nullptr) mutex_->Unlock();
    }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

private:
    platform::NamedMutex *mutex_;
};

class CService {
public:
    // A service of the four base commands only.
    explicit CService(CModule *owner);
    // A derived class hands over its table: kBaseCommands joined with its own rows.
    CService(CModule *owner, CommandTable commands);
    virtual ~CService();
    CService(const CService &) = delete;
    CService &operator=(const CService &) = delete;

    // Virtual operations in table order (the destructor is the first).
    virtual void OpenShared(const void *block, uint32_t length);
    virtual void SetDlgEntry(MIVEX_PROPDLG entry);
    virtual MIVEX_STATUS HasCommand(uint32_t code);
    virtual MIVEX_STATUS ApplyPageInfo(CModule *module, void *record);
    virtual MIVEX_STATUS Capture(CModule *module, uint32_t *reply, uint32_t code, void *arg);
    virtual MIVEX_STATUS Release(CModule *module, uint32_t *reply, uint32_t code, void *arg);
    virtual MIVEX_STATUS Free(CModule *module, uint32_t *reply, uint32_t code, void *arg);
    virtual MIVEX_STATUS GetInstanceInfo(CModule *module, uint32_t *reply, uint32_t code, void *arg);

    // Finds the code's row, applies the capture-mode rule and runs the handler under the mutex.
    MIVEX_STATUS Dispatch(CModule *module, uint32_t code, uint32_t mode, void *arg, uint32_t *reply);

    const char *Name() const { return name_; }
    void SetName(const char *name); // cut to 15 characters
    uint32_t Attributes() const { return attributes_; }
    int32_t Number() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }
    uint32_t Captured() const { return captured_; }
    MIVEX_PROPDLG DlgEntry() const { return dlgEntry_; }
    CModule *Owner() const { return module_; }

    // The shared block: the parameter block at offset 0, then the tail. Null before binding or
    // when the system refused the mapping.
    void *View() const { return sharedMemory_.View(); }
    // Word i of the tail (it lies unaligned after the parameter block); 0 before binding.
    int32_t TailWord(uint32_t index) const;
    bool HasMutex() const { return mutex_.IsOpen(); }

protected:
    char name_[kServiceNameSize];
    uint32_t attributes_ = 0;
    int32_t number_ = -1;
    uint32_t captured_ = 0;

private:
    CommandTable commands_;
    uint8_t *tail_ = nullptr;
    CModule *module_;
    platform::SharedMemory sharedMemory_;
    platform::NamedMutex mutex_;
    MIVEX_PROPDLG dlgEntry_ = nullptr;
};

// The four base commands, first in every service's table. Each handler is the virtual
// operation itself, so a derived class's override answers.
inline constexpr std::array<CMD_ENTRY, 4> kBaseCommands = {{
    {SRVCMD_CAPTURE, kCmdQuery, &CService::Capture},
    {SRVCMD_RELEASE, kCmdQuery, &CService::Release},
    {SRVCMD_FREE, kCmdQuery, &CService::Free},
    {SRVCMD_GET_INSTANCEINFO, kCmdQuery, &CService::GetInstanceInfo},
}};
static_assert(CodesAscend(kBaseCommands));

} // namespace mivex
