#include "OtherAccount.h"

#include <QProcess>

#include <grp.h>
#include <unistd.h>

bool OtherAccount::runAs(QProcess &process, QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("only root can run a program as another user");
        return false;
    }
    process.setChildProcessModifier([]() {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(unavailable);
    });
    return true;
}
