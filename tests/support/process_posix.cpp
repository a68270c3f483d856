/*
 * Wraps getpid, setenv and unsetenv; the final 1 makes SetEnv replace a value already present.
 */
#include <unistd.h>

#include <cstdlib>

#include "process.h"

namespace mivex::test {

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

void SetEnv(const char *name, const char *value) { setenv(name, value, 1); }

void UnsetEnv(const char *name) { unsetenv(name); }

} // namespace mivex::test
