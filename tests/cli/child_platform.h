// The operating system's side of running a child: its command name and pipes.
#pragma once

#include <cstdio>
#include <string>

std::string ToolProgram();
// A pipe reading the command's standard output; ClosePipe returns its exit status (-1: none).
FILE *OpenPipe(const std::string &command);
int ClosePipe(FILE *pipe);
