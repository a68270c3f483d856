// The Windows helper program: runs one action of its test program's table.
#include "child_process.h"

int main(int argc, char **argv) { return mivex::test::RunChildAction(std::vector<std::string>(argv + 1, argv + argc)); }
