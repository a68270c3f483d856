// Named objects of the POSIX platform layer: files in /dev/shm with the lifetime of a Windows
// kernel object. Blocks are "/dev/shm/mivex.s.<name>", mutexes "/dev/shm/mivex.m.<name>", where
// <name> is the caller's name passed through SafeObjectName, so every name stays one file
// inside /dev/shm and the two kinds never meet.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/shared_memory.h"

namespace mivex::platform {

struct NamedObject {
    void *view;
    uint32_t size;
    int fd;
    pid_t opener; // a process that inherited the object through fork() must not unlink it
    char path[300];
};

// Opens the object of this kind ('s' or 'm') and name, creating it with `size` bytes filled by
// `init` when no live one exists. Every holder keeps a shared flock on its descriptor, so an
// object without a holder is stale (all holders died) and is replaced. A new object is sized and
// filled before its name is published, so no opener ever maps a half-made one. Objects are
// owner-only; one owned by another user, or smaller than `size`, is refused (nullptr).
NamedObject *OpenNamedObject(char kind, const char *name, uint32_t size, SharedMemory::Init init, const void *context,
                             bool *created);
// Unmaps and closes; the last holder removes the name.
void CloseNamedObject(NamedObject *object);

} // namespace mivex::platform
