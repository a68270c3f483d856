// What the multi-process tests' children do through the driver library.
#pragma once

#include <string>

namespace mivex::test {

// A double as text, exactly.
std::string Exact(double value);

} // namespace mivex::test
