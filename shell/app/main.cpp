// tradivo: the main program.
#include "shell/app/ProgramStart.h"

#include <QtGlobal>

int main(int argc, char **argv)
{
    // A password given to the lay-out tool through the environment is no
    // business of the program nor of what it starts (browser, mail client).
    qunsetenv("TRADIVO_ADMIN_PASSWORD");
    return RunTradivo(argc, argv, StartOptions{});
}
