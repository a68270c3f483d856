// The operating system's side of running a child: its command name and pipes.
#pragma once

#include <cstdio>
#include <string>

std::string ToolProgram();
// A pipe reading the command's standard output; ClosePipe returns its exit status (-1: none).
FILE *OpenPipe(const std::string &command);
int ClosePipe(FILE *pipe);
// A path that names no regular file: a FIFO in the current folder where the system has them,
// else a device. RemoveSpecial removes what it made.
std::string MakeSpecialFile(const std::string &stem);
void RemoveSpecial(const std::string &path);
