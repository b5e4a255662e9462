#include "vpn/RunIdentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include "api/win32/Win32System.h"
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#endif

namespace Tavorin::Api::Vpn {

namespace {

// Hex digits of the start's digest in a key: enough to tell runs of one id apart.
constexpr qsizetype digestLength = 12;

RunIdentity::Lookup &lookupSeam()
{
    static RunIdentity::Lookup seam;
    return seam;
}

#if defined(Q_OS_LINUX)
// Read whole: procfs files report no size.
QByteArray procFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

} // namespace

RunIdentity::Process RunIdentity::systemLookUp(qint64 pid)
{
    using Found = Process::Found;
    if (pid <= 0)
        return {};
#if defined(Q_OS_WIN)
    // The creation time is wall-clock time: no two runs share it, across reboots too.
    if (const std::optional<std::uint64_t> created =
            Win32::processCreationTime(static_cast<std::uint32_t>(pid)))
        return {Found::Running, QString::number(*created)};
    // OpenProcess refuses "access denied" for a process that lives, "invalid parameter" for an id
    // that names none.
    return {Win32::processExists(static_cast<std::uint32_t>(pid)) ? Found::AccessDenied
                                                                  : Found::NoSuchProcess,
            {}};
#elif defined(Q_OS_LINUX)
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    const QByteArray stat = procFile(folder + QStringLiteral("/stat"));
    if (stat.isEmpty())
        return {QFileInfo::exists(folder) ? Found::AccessDenied : Found::NoSuchProcess, {}};
    // The program name in parentheses may hold blanks and parentheses of its own: the fields that
    // follow are counted from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (the third field of the line), fields[19] the start time (the 22nd), in
    // clock ticks since boot: with the boot's own id it names one run on this machine.
    const QByteArray state = fields.value(0);
    if (fields.size() < 20 || state == "Z" || state == "X")
        return {};
    const QByteArray boot = procFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return {Found::Running, QString::fromLatin1(boot + '/' + fields.at(19))};
#else
    // Nothing tells a run's start here: the id alone has to do.
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return {Found::Running, QStringLiteral("-")};
    return {errno == EPERM ? Found::AccessDenied : Found::NoSuchProcess, {}};
#endif
}

RunIdentity::Process RunIdentity::lookUp(qint64 pid)
{
    const Lookup &seam = lookupSeam();
    return seam ? seam(pid) : systemLookUp(pid);
}

void RunIdentity::setLookup(Lookup lookup)
{
    lookupSeam() = std::move(lookup);
}

// A process this one may not open is no run of this client: the client runs as its user, and a user
// may open every process of their own (PROCESS_QUERY_LIMITED_INFORMATION, elevated ones included). One
// that refuses belongs to another account that the system gave the old id to (after a reboot, ids are
// handed out afresh): the system's own, a service, another user's program.
bool RunIdentity::processExists(qint64 pid)
{
    return lookUp(pid).found == Process::Found::Running;
}

QString RunIdentity::keyOf(qint64 pid, const QString &start)
{
    const QByteArray digest = QCryptographicHash::hash(start.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("%1-%2").arg(pid).arg(QString::fromLatin1(digest.left(digestLength)));
}

QString RunIdentity::current()
{
    // The system's own answer, whatever a seam says of other processes.
    static const QString key = [] {
        const qint64 pid = QCoreApplication::applicationPid();
        return keyOf(pid, systemLookUp(pid).start);
    }();
    return key;
}

QString RunIdentity::ofProcess(qint64 pid)
{
    const Process process = lookUp(pid);
    return process.found == Process::Found::Running ? keyOf(pid, process.start) : QString();
}

qint64 RunIdentity::processId(const QString &key)
{
    const qsizetype dash = key.indexOf(QLatin1Char('-'));
    bool ok = false;
    const qint64 pid = dash > 0 ? key.left(dash).toLongLong(&ok) : 0;
    return ok && pid > 0 && key.size() - dash - 1 == digestLength ? pid : 0;
}

bool RunIdentity::isAlive(const QString &key)
{
    if (key == current())
        return true;
    const qint64 pid = processId(key);
    if (pid <= 0)
        return false;
    // A process this one may not open is not the run either (processExists).
    const Process process = lookUp(pid);
    return process.found == Process::Found::Running && keyOf(pid, process.start) == key;
}

} // namespace Tavorin::Api::Vpn
