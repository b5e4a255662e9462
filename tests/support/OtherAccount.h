#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QProcess;

// Another account of the machine, whose programs run beside the user's: nobody (uid 65534). A test
// runs its own program as that account, in a mode of its own whose first line says who runs it
// (`runsAs`).
class OtherAccount
{
public:
    static constexpr uid_t uid = 65534;

    // The first line a run of the test's program writes: "uid N".
    static QByteArray runsAs(uid_t user);
    // Starts this test program as that account with `arguments`, and reads its first line. False, with
    // the reason, where that account cannot run it: this process is not root, the system refuses the
    // switch, or the program lies in a folder closed to other users.
    static bool startThisProgram(QProcess &process, const QStringList &arguments, QString *why);
    // The next line `process` writes, without its line end; empty when it ends or hangs without one. It
    // waits only while no whole line is buffered (one that came with the line before may be all there
    // will ever be), and it handles no events: a process that has ended meanwhile is left for
    // waitForFinished to see.
    static QByteArray nextLine(QProcess &process, int limitMs);
};
