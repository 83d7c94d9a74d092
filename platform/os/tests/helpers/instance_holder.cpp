// Test helper process: takes the instance lock named argv[2] in the folder
// argv[1], prints "HELD" (or "BUSY" when another holder has it) and waits for
// its standard input to close or to be killed.
#include "platform/os/SingleInstance.h"

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    tdv::os::SingleInstance lock(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]));
    const bool held = lock.tryAcquire();
    std::cout << (held ? "HELD" : "BUSY") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return held ? 0 : 1;
}
