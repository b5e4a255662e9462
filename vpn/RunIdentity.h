#pragma once

#include <QString>

#include <functional>

namespace Tavorin::Api::Vpn {

// Names one run of a process: its id together with the moment the system started it. An id alone
// names whatever process the system hands it to next (after a reboot, or once the id is reused), so
// a record or a folder that names a run stays the mark of that run only.
class RunIdentity
{
public:
    // What the system says of a process id, in the terms Windows answers in: no process has it, a
    // process has it that this one may not open (another account's: the system's own, a service,
    // another user's program), or a process runs under it that started at `start`.
    struct Process
    {
        enum class Found { NoSuchProcess, AccessDenied, Running };
        Found found = Found::NoSuchProcess;
        QString start;
    };
    using Lookup = std::function<Process(qint64 pid)>;

    // This process's run: "<pid>-<digest of its start>".
    static QString current();
    // The run of process `pid` as it is now, in the same form; empty unless a process that this one
    // may open runs under that id.
    static QString ofProcess(qint64 pid);
    // Whether the run `key` names is still alive: its process runs, may be opened, and started when the
    // key says. The current run counts as alive.
    static bool isAlive(const QString &key);
    // The process id a key names; 0 when the text is no key.
    static qint64 processId(const QString &key);
    // Whether a process that this one may open runs under this id (a run without a recorded start:
    // older records). One it may not open is another account's, never a run of this user's client.
    static bool processExists(qint64 pid);

    // What the system says of `pid`.
    static Process lookUp(qint64 pid);
    static Process systemLookUp(qint64 pid);
    // Seam: answers in place of the system from now on (tests answer as Windows does); an empty
    // function gives the system's answers back.
    static void setLookup(Lookup lookup);

private:
    static QString keyOf(qint64 pid, const QString &start);
};

} // namespace Tavorin::Api::Vpn
