#include "child_platform.h"

std::string ToolProgram() { return "mivexctl.exe"; }

FILE *OpenPipe(const std::string &command) { return _popen(command.c_str(), "rb"); }

int ClosePipe(FILE *pipe) { return _pclose(pipe); }

std::string MakeSpecialFile(const std::string &) { return "NUL"; }

void RemoveSpecial(const std::string &) {}
