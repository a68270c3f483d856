/*
 * Runs the tool through a shell pipe: standard output comes back through the pipe, while input and
 * standard error go through scratch files named after the process.
 */
#include "child.h"

#include <cstdio>

#include "child_platform.h"
#include "process.h"
#include "temp_folder.h"

namespace {

std::string WithoutCr(const std::string &s) {
    std::string out;
    // Drops a CR only when LF follows, so "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

} // namespace

std::string ScratchFile(const std::string &stem) {
    return "cli-" + std::to_string(mivex::test::ProcessId()) + "-" + stem;
}

ChildResult RunTool(const std::string &args, const std::string &input) {
    const std::string err = ScratchFile("stderr.txt"), in = ScratchFile("stdin.txt");
    mivex::test::WriteFile(in, input);
    ChildResult r;
    FILE *p = OpenPipe(ToolProgram() + " " + args + " <" + in + " 2>" + err);
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Closing waits for the child to end, so its error file is complete before it is read below.
    r.exit = ClosePipe(p);
    r.out = WithoutCr(r.out);
    r.err = WithoutCr(mivex::test::ReadFile(err));
    std::remove(err.c_str());
    std::remove(in.c_str());
    return r;
}
