// This process as the tests see it: its id and its environment.
#pragma once

#include <string>

namespace mivex::test {

// This process's id, for names that must not meet those of a concurrent test run.
unsigned long ProcessId();

void SetEnv(const char *name, const char *value);
void UnsetEnv(const char *name);

} // namespace mivex::test
