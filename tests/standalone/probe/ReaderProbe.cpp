// standalone-readers: prints what the standalone build's configuration readers read from the
// installation that the registry store names (KT_REGISTRY_FILE).
#include "../ReaderDump.h"

#include <iostream>

int main() {
    std::cout << standalone_test::DumpReaders();
    return 0;
}
