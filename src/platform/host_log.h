// The host library's log line (QVTI_print), or standard error when no host is loaded.
#pragma once

namespace mivex::platform {

void HostPrint(int kind, const char *source, const char *text);

} // namespace mivex::platform
