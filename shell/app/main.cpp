// tradivo: the main program.
#include "shell/app/ProgramStart.h"

int main(int argc, char **argv)
{
    return RunTradivo(argc, argv, StartOptions{});
}
