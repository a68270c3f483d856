/*
 * Backs the process id and environment helpers with GetCurrentProcessId and the C runtime's
 * _putenv_s, which overwrites an existing value.
 */
#include <windows.h>

#include <cstdlib>

#include "process.h"

namespace mivex::test {

unsigned long ProcessId() { return GetCurrentProcessId(); }

void SetEnv(const char *name, const char *value) { _putenv_s(name, value); }

void UnsetEnv(const char *name) { _putenv_s(name, ""); }

} // namespace mivex::test
