#include "OtherAccount.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

namespace {
// The exit status of a started process that could not become the other account.
constexpr int unavailable = 97;
// A cut-off for a program that hangs, far beyond what the slowest build needs to say who runs it.
constexpr int firstLineLimitMs = 60000;
} // namespace

QByteArray OtherAccount::runsAs(uid_t user)
{
    return QByteArray("uid ") + QByteArray::number(user);
}

bool OtherAccount::startThisProgram(QProcess &process, const QStringList &arguments, QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("only root can run a program as another user");
        return false;
    }
    process.setChildProcessModifier([]() {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(unavailable);
    });
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (nextLine(process, firstLineLimitMs) == runsAs(uid))
        return true;
    *why = process.error() == QProcess::FailedToStart
               ? QStringLiteral("uid %1 may not run this test's program: its folder is closed to other users")
                     .arg(uid)
               : QStringLiteral("the program cannot run as uid %1 here (exit %2)")
                     .arg(uid)
                     .arg(process.exitCode());
    return false;
}

QByteArray OtherAccount::nextLine(QProcess &process, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!process.canReadLine() && !deadline.hasExpired() &&
           process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
    }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}
