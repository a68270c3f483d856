/*
 * Runs the child with popen; a child that did not exit normally, such as one killed by a signal,
 * yields -1.
 */
#include "child_platform.h"

#include <sys/wait.h>
#include <unistd.h>

std::string ToolProgram() { return "./mivexctl"; }

FILE *OpenPipe(const std::string &command) { return popen(command.c_str(), "r"); }

int ClosePipe(FILE *pipe) {
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
