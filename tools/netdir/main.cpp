// tradivo-netdir <folder>
// Sets the engine's network control directory (entry "NET DIR" of
// "\DRIVERS\PARADOX\INIT" in the engine configuration, EngineConfig) to the
// folder given, so that every workstation sharing a company folder uses the
// same one. It prints nothing and asks nothing; the exit code tells what
// happened:
//   0  the entry was written;
//   1  the configuration file or its entry was not found, or the file could
//      not be written;
//   2  not exactly one argument, or an empty one: nothing changed;
//   3  a folder longer than 127 characters (what the entry ever held): nothing
//      changed.
// The configuration is the installation's (TRADIVO_ENGINE_CONFIG, else
// engine.cfg of the program folder); no folder is checked for existence.
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
enum ExitCode { Written = 0, NotWritten = 1, BadArguments = 2, TooLong = 3 };
constexpr int kMaxNetDirLength = 127;
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args.front().isEmpty())
        return BadArguments;
    const QString folder = args.front();
    if (folder.size() > kMaxNetDirLength)
        return TooLong;

    using tdv::db::EngineConfig;
    const QString path = EngineConfig::defaultPath();
    // The entry must be in the file itself: an installation without its
    // engine configuration is not laid out, and nothing is created for it.
    if (!QFileInfo(path).isFile())
        return NotWritten;
    {
        const tdv::os::IniFile stored(path);
        if (!stored.hasKey(QString::fromLatin1(EngineConfig::NetDirPath),
                           QString::fromLatin1(EngineConfig::NetDirEntry)))
            return NotWritten;
    }
    try {
        EngineConfig config(path);
        config.setNetDir(folder);
    } catch (const tdv::db::EngineError &) {
        return NotWritten;
    }
    return Written;
}
