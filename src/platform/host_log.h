// The host library's log line (QVTI_print), or standard error when no host is loaded.
#pragma once

namespace mivex::platform {

// The kind and source of the driver's own lines.
constexpr int kDriverLogKind = 8;
constexpr const char *kDriverLogSource = "WYNINI";

void HostPrint(int kind, const char *source, const char *text);

} // namespace mivex::platform
