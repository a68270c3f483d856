// Named objects of the POSIX platform layer: files with the lifetime of a Windows kernel
// object, in a folder of the user's own that no other user can take first
// ("/dev/shm/mivex-<uid>-<secret name>", owner-only; see mivex/user_folder.hpp), as the Windows
// kernel gives each logon session a namespace of its own. Blocks are "mivex.s.<name>", mutexes
// "mivex.m.<name>", where <name> is the caller's name passed through SafeObjectName, so every
// name stays one file inside the folder and the two kinds never meet.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/shared_memory.h"

namespace mivex::platform {

struct NamedObject {
    void *view;
    uint32_t size;
    int fd;
    pid_t opener; // a process that inherited the object through fork() must not unlink it
    char path[300];
};

// The folder of this user's objects.
std::string NamedObjectFolder();

// Opens the object of this kind ('s' or 'm') and name, creating it with `size` bytes filled by
// `init` when no live one exists. Every holder keeps a shared flock on its descriptor, so an
// object without a holder is stale (all holders died) and is replaced. A new object has its
// space reserved and is filled before its name is published, so no opener ever maps a
// half-made one or one that memory could not back. Only an owner-only file (0600) of this user
// with a single link, in an owner-only folder of this user, is used; anything else is refused
// (nullptr), as is a size the file-size limit would not allow.
NamedObject *OpenNamedObject(char kind, const char *name, uint32_t size, SharedMemory::Init init, const void *context,
                             bool *created);
// Unmaps and closes; the last holder removes the name.
void CloseNamedObject(NamedObject *object);

} // namespace mivex::platform
