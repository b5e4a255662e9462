#pragma once

#include <QString>

#include <sys/types.h>

class QProcess;

// Another account of the machine, whose programs run beside the user's: nobody (uid 65534).
class OtherAccount
{
public:
    static constexpr uid_t uid = 65534;
    // The exit status of a started process that could not become that account.
    static constexpr int unavailable = 97;

    // Makes `process` start as that account, with no groups of this one. Only root can: false, with
    // the reason, for anyone else.
    static bool runAs(QProcess &process, QString *why);
};
