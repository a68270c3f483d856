// The two description files of the tool.
//
// Parameter list (--params): one entry a line, "key=value"; surrounding blanks are dropped; a
// line without '=' is a key without value (so "#begin" and "#end" mark sections); blank lines
// and lines starting with ';' are skipped.
//
// ID data (--id-data): hex bytes separated by blanks or commas ("10 06 16 00" or "10061600"),
// an optional 0x before each; '#' or ';' starts a comment up to the end of the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mivex/client.hpp"

namespace mivexctl {

// Parse the texts; on failure return false with "LINE: problem" in error.
bool ParseParams(const std::string &text, std::vector<mivex::client::Param> *out, std::string *error);
bool ParseIdData(const std::string &text, std::vector<uint8_t> *out, std::string *error);

// A file the tool is given, through the one checked opener: a regular file within the bound,
// never a FIFO or a device; error names the file and the reason.
bool ReadFile(const std::string &path, std::string *text, std::string *error = nullptr);

} // namespace mivexctl
