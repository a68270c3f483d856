#include "platform/named_mutex.h"

namespace mivex::platform {

// Placeholder until the kernel objects are wired: no mutex, commands run unlocked.
bool NamedMutex::Open(const char *) { return false; }
void NamedMutex::Lock() {}
void NamedMutex::Unlock() {}
void NamedMutex::Close() { handle_ = nullptr; }

} // namespace mivex::platform
