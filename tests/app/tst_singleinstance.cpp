#include "ChildLog.h"
#include "DevService.h"
#include "LocalPorts.h"
#include "OtherAccount.h"
#include "StandinState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A cut-off for a client that hangs, far beyond what the slowest build needs to sign in and connect.
constexpr int clientLimitMs = 60000;
const char *strangerFlag = "--stranger";
// The exit status of a client whose settings folder could not be made read-only.
constexpr int readOnlyUnavailable = 98;
// The exit status of a client that could not write its own lock file before it ran.
constexpr int ownLockUnwritable = 99;
const QByteArray clientName = "mirevo_instance_client";

QString clientProgram()
{
    return QCoreApplication::applicationDirPath() + '/' + QString::fromLatin1(clientName);
}

// The client's settings folder: the same for every start of the same client by the same user.
QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' +
           QString::fromLatin1(clientName);
}

QString lockFile()
{
    return settingsFolder() + QStringLiteral("/tavorin_instance.lock");
}

// Puts `content` where the client keeps its lock, over whatever is there.
bool writeLockFile(const QByteArray &content)
{
    QFile lock(lockFile());
    return QDir().mkpath(settingsFolder()) && lock.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           lock.write(content) == content.size();
}

// What a lock file as QLockFile writes it holds after the process id: `program`, and this machine.
QByteArray afterTheId(const QByteArray &program)
{
    return '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
           '\n' + QSysInfo::bootUniqueId() + '\n';
}

// A lock file as QLockFile writes it, naming process `pid` of this machine, which runs `program`.
QByteArray lockOfThisMachine(qint64 pid, const QByteArray &program)
{
    return QByteArray::number(pid) + afterTheId(program);
}

// In a child between fork and exec: writes the lock file at `path` naming this very process, which
// `afterTheId` then says runs the client. Only calls the system, as a forked child of a threaded
// program may.
bool writeOwnLock(const char *path, const QByteArray &afterTheId)
{
    char digits[24];
    char *start = digits + sizeof digits;
    auto pid = static_cast<unsigned long>(::getpid());
    do {
        *--start = char('0' + pid % 10);
        pid /= 10;
    } while (pid > 0);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto size = static_cast<ssize_t>(digits + sizeof digits - start);
    const bool written = ::write(fd, start, size_t(size)) == size &&
                         ::write(fd, afterTheId.constData(), size_t(afterTheId.size())) == afterTheId.size();
    return ::close(fd) == 0 && written;
}

// Replaces the lock file with `content` at once: no start ever finds the place empty.
bool replaceLockFile(const QByteArray &content)
{
    const QString fresh = lockFile() + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(lockFile()).constData()) == 0;
}

// The first `digits` hex digits of the settings folder's digest, which the hand-over channel's name holds.
QString folderDigest(qsizetype digits)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(settingsFolder().toUtf8(), QCryptographicHash::Sha256).toHex().left(digits));
}

// The abstract name the client listens under where its runtime folder is too deep, and every earlier
// version listened under: anybody may take it.
QString abstractChannel()
{
    return QStringLiteral("@mirevo-") + folderDigest(24);
}

// The hand-over channel of a client of the settings folder with `runtimeFolder`, as the client logs it:
// a socket file in the folder where its path fits a socket's address, else the abstract name ("@...").
QString channelIn(const QString &runtimeFolder)
{
    const QString file = runtimeFolder + QStringLiteral("/mirevo-") + folderDigest(16);
    return QFile::encodeName(file).size() < qsizetype(sizeof(sockaddr_un::sun_path)) ? file
                                                                                     : abstractChannel();
}

bool isAbstract(const QString &channel)
{
    return channel.startsWith('@');
}

bool connectTo(QLocalSocket &socket, const QString &channel, int limitMs)
{
    if (isAbstract(channel))
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(isAbstract(channel) ? channel.mid(1) : channel);
    return socket.waitForConnected(limitMs);
}

// Listens on `channel` as the client does: a socket file only the user may reach, or the abstract name.
bool listenOn(QLocalServer &server, const QString &channel)
{
    if (isAbstract(channel)) {
        server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        return server.listen(channel.mid(1));
    }
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(channel);
    return server.listen(channel);
}

// Every file of the settings folder with a digest of what it holds.
QMap<QString, QByteArray> settingsFiles()
{
    QMap<QString, QByteArray> files;
    const QFileInfoList entries = QDir(settingsFolder()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(entry.fileName(),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// The value of a "Name: value kB" line of /proc/PID/status.
qint64 statusFigure(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qsizetype openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .size();
}

// A start of the client, with what it logged gathered (and shown when a check of the test fails).
class Client
{
public:
    enum class Memory { AsBuilt, Measured };
    // A read-only settings folder: a mount of its own, seen by the client alone.
    enum class Settings { Writable, ReadOnly };
    // The lock file as the test left it, or one that names the very process id this start runs under,
    // as a run before a reboot (or in a pid namespace where ids repeat) may have left it.
    enum class Lock { AsFound, NamesThisStart };

    Client(const DevService &dev, const QString &runtimeFolder,
           const QString &name = QStringLiteral("the client"), Memory memory = Memory::AsBuilt,
           Settings settings = Settings::Writable, Lock lock = Lock::AsFound)
        : childLog(name)
    {
        if (settings == Settings::ReadOnly || lock == Lock::NamesThisStart) {
            const QByteArray folder = QFile::encodeName(settingsFolder());
            const QByteArray ownLock =
                lock == Lock::NamesThisStart ? QFile::encodeName(lockFile()) : QByteArray();
            const QByteArray afterOwnId = afterTheId(clientName);
            const bool readOnly = settings == Settings::ReadOnly;
            QDir().mkpath(settingsFolder());
            process.setChildProcessModifier([folder, ownLock, afterOwnId, readOnly]() {
                if (!ownLock.isEmpty() && !writeOwnLock(ownLock.constData(), afterOwnId))
                    ::_exit(ownLockUnwritable);
                const char *path = folder.constData();
                if (readOnly &&
                    (::unshare(CLONE_NEWNS) != 0 ||
                     ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                     ::mount(path, path, nullptr, MS_BIND, nullptr) != 0 ||
                     ::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                    ::_exit(readOnlyUnavailable);
            });
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MIREVO_TEST_BASE_URL", dev.baseUrl());
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
        // AddressSanitizer keeps freed memory back (up to 256 MB) to catch late uses: a client whose
        // memory a test measures keeps only a little, so that what it holds is what it uses.
        if (memory == Memory::Measured && environment.contains("ASAN_OPTIONS"))
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":quarantine_size_mb=4");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(clientProgram(), {DevService::demoEmail(), DevService::demoPassword()});
        process.waitForStarted(clientLimitMs);
    }
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(clientLimitMs);
        }
        log();
    }
    QString log()
    {
        childLog.append(process.readAll());
        return childLog.text();
    }
    int count(const QString &line) { return int(log().count(line)); }
    // Waits for the client to say `line` (`times` times in all); false once it has ended without.
    bool waitFor(const QString &line, int times = 1)
    {
        return QTest::qWaitFor(
                   [&]() {
                       process.waitForReadyRead(50);
                       return count(line) >= times || process.state() == QProcess::NotRunning;
                   },
                   clientLimitMs) &&
               count(line) >= times;
    }
    bool leave(int signalNumber = SIGTERM)
    {
        return ::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0 &&
               process.waitForFinished(clientLimitMs);
    }
    // The name the client listens under, as it logged it ("@name" for an abstract one).
    QString channel()
    {
        static const QRegularExpression line(QStringLiteral("\\[SingleInstance\\] 监听: (\\S+)"));
        return line.match(log()).captured(1);
    }

    QProcess process;

private:
    ChildLog childLog;
};

// A runtime folder deeper than a socket's path may be (a home on a long path): the client falls back
// to an abstract name there.
QString longRuntimeFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + QString(110, 'r');
}

// The user's runtime folder (a socket file, unless the checkout lies deep), and one deeper than a
// socket's path may be (the abstract name, wherever the checkout lies).
void runtimeFolderRows()
{
    QTest::addColumn<QString>("runtimeFolder");
    QTest::newRow("the test's runtime folder") << qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTest::newRow("a runtime folder longer than a socket path") << longRuntimeFolder();
}

bool makeRuntimeFolder(const QString &folder)
{
    return QDir().mkpath(folder) &&
           QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Run as another user of the machine, against the client's hand-over channel `name`:
//  flood: 100 MB without a line end, over as many connections as it takes;
//  hold: 1000 connections, held until standard input closes;
//  activate: asks for the window as a second start does, and says what it was answered;
//  listen: listens under `name` first and says whenever anybody calls, and what they send.
int stranger(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    out << OtherAccount::runsAs(::getuid()) << Qt::endl;
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString channel = QString::fromLocal8Bit(argv[3]);
    const auto connectOne = [&channel](QLocalSocket &socket) { return connectTo(socket, channel, 500); };
    if (mode == QLatin1String("flood")) {
        const QByteArray chunk(64 * 1024, 'x');
        qint64 sent = 0;
        int connections = 0;
        while (sent < 100 * 1024 * 1024) {
            QLocalSocket socket;
            if (!connectOne(socket)) {
                out << "refused after " << connections << " connections, " << sent << " bytes" << Qt::endl;
                return 0;
            }
            ++connections;
            while (socket.state() == QLocalSocket::ConnectedState && sent < 100 * 1024 * 1024) {
                if (socket.write(chunk) < 0 || !socket.waitForBytesWritten(2000))
                    break;
                sent += chunk.size();
            }
        }
        out << "sent " << sent << " bytes over " << connections << " connections" << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("activate")) {
        QLocalSocket socket;
        if (!connectOne(socket)) {
            out << "refused" << Qt::endl;
            return 0;
        }
        socket.write("activate\n");
        socket.flush();
        socket.waitForReadyRead(2000);
        out << "answered \"" << socket.readAll().trimmed() << '"' << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("hold")) {
        std::vector<std::unique_ptr<QLocalSocket>> held;
        int connected = 0;
        for (int i = 0; i < 1000; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            connected += connectOne(*held.back()) ? 1 : 0;
        }
        out << "holding " << connected << Qt::endl;
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    QLocalServer server;
    if (!listenOn(server, channel)) {
        out << "cannot listen: " << server.errorString() << Qt::endl;
        return 2;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&]() {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            out << "called" << Qt::endl;
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&out, socket]() {
                out << "received " << socket->readAll().trimmed() << Qt::endl;
            });
            socket->write("ok\n");
            socket->flush();
        }
    });
    out << "listening" << Qt::endl;
    return application.exec();
}

// Starts this program as the other user; false (with the reason) when the system does not let it.
bool startAsStranger(QProcess &process, const QStringList &arguments, QString *why)
{
    return OtherAccount::startThisProgram(process, QStringList{strangerFlag} + arguments, why);
}

// The other user listens under the client's abstract name before any client does; false (with the
// reason) when the system does not let this program run as another user.
bool listenFirstAsStranger(QProcess &squatter, QString *why)
{
    if (!startAsStranger(squatter, {"listen", abstractChannel()}, why))
        return false;
    const QByteArray listening = OtherAccount::nextLine(squatter, clientLimitMs);
    if (listening.startsWith("listening"))
        return true;
    *why = QStringLiteral("the other user could not listen first: ") + QString::fromUtf8(listening);
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Client::Lock)

// A second start of the client while one runs (a double click on the icon, an autostart entry) must
// not run a second engine beside the first: its start-up repair would take the first's connection
// for an ended run's. It brings the first window forward and leaves, having written nothing.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartHandsOverToTheFirst_data();
    void secondStartHandsOverToTheFirst();
    void startDuringASlowGoodbyeRunsOnceTheFirstHasGone_data();
    void startDuringASlowGoodbyeRunsOnceTheFirstHasGone();
    void startBesideAFrozenFirstLeaves();
    void everySecondStartIsServed();
    void silentCallersAreDropped_data();
    void silentCallersAreDropped();
    void startingClientKeepsItsLock_data();
    void startingClientKeepsItsLock();
    void lockNobodyHoldsIsTakenBack_data();
    void lockNobodyHoldsIsTakenBack();
    void lockNobodyHoldsInAReadOnlyFolder_data();
    void lockNobodyHoldsInAReadOnlyFolder();
    void garbledLockOfALiveClientStaysItsOwn_data();
    void garbledLockOfALiveClientStaysItsOwn();
    void anotherUserGetsNothingOfTheChannel_data();
    void anotherUserGetsNothingOfTheChannel();
    void anotherUsersListenerGetsNoRequest();

private:
    DevService dev;
};

void TestSingleInstance::initTestCase()
{
    LocalPorts::useFree();
    QVERIFY(dev.start());
}

void TestSingleInstance::init()
{
    StandinState::reset();
}

void TestSingleInstance::cleanup()
{
    // A client killed without its teardown leaves its core and its proxy settings behind, and a lock
    // file: none of it may decide the next case.
    if (const qint64 core = StandinState::corePid(); core > 0)
        ::kill(static_cast<pid_t>(core), SIGKILL);
    StandinState::reset();
    QFile::remove(lockFile());
    dev.control(QStringLiteral("POST"), QStringLiteral("script/clear"));
}

void TestSingleInstance::secondStartHandsOverToTheFirst_data()
{
    runtimeFolderRows();
}

void TestSingleInstance::secondStartHandsOverToTheFirst()
{
    QFETCH(QString, runtimeFolder);
    QVERIFY(makeRuntimeFolder(runtimeFolder));
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(first.waitFor("instance-test: hidden"));
    const qint64 core = StandinState::corePid();
    QVERIFY(core > 0);
    QCOMPARE(StandinState::registryValue("ProxyEnable"), QString("1"));
    const QMap<QString, QByteArray> settings = settingsFiles();
    QVERIFY(settings.contains("tavorin_settings.ini"));
    const qsizetype commands = StandinState::commandLog().size();
    const qsizetype requests = dev.requests().size();
    const int shown = first.count("instance-test: shown");

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(second.process.waitForFinished(clientLimitMs));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);

    // The first window shows again; its connection and everything it keeps are as they were.
    QVERIFY(first.waitFor("instance-test: shown", shown + 1));
    QCOMPARE(first.process.state(), QProcess::Running);
    QCOMPARE(StandinState::corePid(), core);
    QCOMPARE(StandinState::registryValue("ProxyEnable"), QString("1"));
    QCOMPARE(settingsFiles(), settings);
    // The second start ran no command and asked the service nothing (the first's heartbeats aside).
    QCOMPARE(StandinState::commandLog().size(), commands);
    const QJsonArray since = dev.requests();
    for (qsizetype i = requests; i < since.size(); ++i)
        QVERIFY2(since.at(i).toObject().value("path").toString().endsWith("heartbeat"),
                 qPrintable(since.at(i).toObject().value("path").toString()));
    QVERIFY(!second.log().contains("[EngineRecovery]"));

    // The first still leaves as a client does, and takes its connection with it.
    QVERIFY(first.leave());
    QCOMPARE(first.process.exitCode(), 0);
    QCOMPARE(StandinState::registryValue("ProxyEnable"), QString("0"));
    QVERIFY(!dev.goodbyes().isEmpty());
}

void TestSingleInstance::startDuringASlowGoodbyeRunsOnceTheFirstHasGone_data()
{
    QTest::addColumn<QString>("leaving"); // "close" the window, "exit" the event loop alone, or SIGTERM
    QTest::newRow("window closed") << "close";
    QTest::newRow("SIGTERM") << "signal";
    // The end of a Windows session: aboutToQuit runs the teardown, nothing closes the window first.
    QTest::newRow("event loop ended") << "exit";
}

// The user closes the client and starts it again at once, while the first still takes its connection
// down (the service answers its goodbye late, as on a slow network). The first must not show its
// window again and leave all the same: the new start waits for it to go, and is the client then.
void TestSingleInstance::startDuringASlowGoodbyeRunsOnceTheFirstHasGone()
{
    QFETCH(QString, leaving);
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    const qsizetype goodbyes = dev.goodbyes().size();
    dev.scriptReply("POST", "heartbeat", 0, {}, 3000, 0);
    if (leaving == QLatin1String("signal"))
        QCOMPARE(::kill(static_cast<pid_t>(first.process.processId()), SIGTERM), 0);
    else
        first.process.write(leaving.toLatin1() + '\n');
    // The teardown has begun, whichever way the client was asked to leave.
    QVERIFY(first.waitFor("[VpnConnectionService] 停止心跳"));

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(first.process.waitForFinished(clientLimitMs));
    QCOMPARE(first.process.exitCode(), 0);
    QVERIFY(!first.log().contains("客户端再次启动, 显示窗口"));
    QVERIFY(dev.goodbyes().size() > goodbyes);
    dev.control(QStringLiteral("POST"), QStringLiteral("script/clear"));
    QVERIFY(second.waitFor("instance-test: connected"));
    QCOMPARE(second.process.state(), QProcess::Running);

    QVERIFY(second.leave());
    QCOMPARE(StandinState::registryValue("ProxyEnable"), QString("0"));
}

// A first client that is frozen (stopped, or hung) takes the request and never answers: the new start
// must neither wait for the lock nor run beside it, whose engine it would take for an ended run's.
void TestSingleInstance::startBesideAFrozenFirstLeaves()
{
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    const qint64 core = StandinState::corePid();
    const auto pid = static_cast<pid_t>(first.process.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    const bool left = second.process.waitForFinished(clientLimitMs);
    ::kill(pid, SIGCONT);
    QVERIFY(left);
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(second.log().contains("[SingleInstance] 运行中的客户端没有应答"));
    QVERIFY(!second.log().contains("[EngineRecovery]"));
    QCOMPARE(StandinState::corePid(), core);

    QVERIFY(first.leave());
}

// Every second start brings the window forward, however many came before: a caller that has been
// served frees its place.
void TestSingleInstance::everySecondStartIsServed()
{
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(first.waitFor("instance-test: hidden"));
    // The window stays shown after the first of them: the client's own line tells each request served.
    const QString served = QStringLiteral("[SingleInstance] 客户端再次启动, 显示窗口");
    for (int start = 1; start <= 10; ++start) {
        Client second(dev, runtimeFolder, QStringLiteral("second start %1").arg(start));
        QVERIFY2(second.process.waitForFinished(clientLimitMs), qPrintable(QString::number(start)));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(first.waitFor(served, start), qPrintable(QString::number(start)));
        QVERIFY(second.log().contains("[SingleInstance] 客户端已在运行, 显示它的窗口"));
        QVERIFY(!second.log().contains("运行中的客户端没有应答"));
    }
    QVERIFY(first.leave());
}

void TestSingleInstance::silentCallersAreDropped_data()
{
    runtimeFolderRows();
}

// The user's own programs that connect to the hand-over channel and say nothing hold no place for
// long: each is dropped after the request limit, and a second start is still served.
void TestSingleInstance::silentCallersAreDropped()
{
    QFETCH(QString, runtimeFolder);
    QVERIFY(makeRuntimeFolder(runtimeFolder));
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(first.waitFor("instance-test: hidden"));
    const QString channel = first.channel();
    QCOMPARE(channel, channelIn(runtimeFolder));

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        QVERIFY(connectTo(*silent.back(), channel, clientLimitMs));
    }
    const auto dropped = [&silent]() {
        return std::all_of(silent.begin(), silent.end(), [](const std::unique_ptr<QLocalSocket> &socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    };
    QVERIFY2(QTest::qWaitFor(dropped, clientLimitMs), "waiting for the client to drop 8 silent connections");

    const int shown = first.count("instance-test: shown");
    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(second.process.waitForFinished(clientLimitMs));
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(first.waitFor("instance-test: shown", shown + 1));
    QVERIFY(first.leave());
}

void TestSingleInstance::startingClientKeepsItsLock_data()
{
    runtimeFolderRows();
}

// A client that is starting has made its lock file and not yet written it (a moment, or longer on a
// busy machine): a second start that finds the file empty must not take it for nobody's, or two
// clients would run. Here this test is that client: it holds the place first with a lock of its own,
// then makes the file afresh and empty, writes it, and answers as a client does.
void TestSingleInstance::startingClientKeepsItsLock()
{
    QFETCH(QString, runtimeFolder);
    QVERIFY(makeRuntimeFolder(runtimeFolder));
    const QByteArray self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    const QByteArray ours = lockOfThisMachine(QCoreApplication::applicationPid(), self);
    QVERIFY(writeLockFile(ours));

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(second.waitFor("[SingleInstance] 客户端已在运行, 显示它的窗口"));
    // The client that held it has gone, and a new one has just made the file.
    QVERIFY(replaceLockFile(QByteArray()));
    QVERIFY(second.waitFor("[SingleInstance] 锁文件尚无可读的内容"));
    // It takes a moment to write the file, as a start held up on a busy machine does (well within what
    // the second start allows it).
    QTest::qWait(1000);

    // It has written the file, and it listens.
    QVERIFY(replaceLockFile(ours));
    QLocalServer server;
    QVERIFY2(listenOn(server, channelIn(runtimeFolder)), qPrintable(server.errorString()));
    QByteArray asked;
    connect(&server, &QLocalServer::newConnection, &server, [&]() {
        while (QLocalSocket *caller = server.nextPendingConnection()) {
            connect(caller, &QLocalSocket::readyRead, caller, [&asked, caller]() {
                asked += caller->readAll();
                if (asked.endsWith('\n')) {
                    caller->write("ok\n");
                    caller->flush();
                }
            });
        }
    });

    // This test's own events run meanwhile: it answers as the client.
    QVERIFY2(QTest::qWaitFor([&]() { return second.process.state() == QProcess::NotRunning; }, clientLimitMs),
             "waiting for the second start to leave");
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(asked, QByteArray("activate\n"));
    QVERIFY(!second.log().contains("收回无人持有的锁文件"));
    QVERIFY(!second.log().contains("应用程序启动成功"));
    QFile lock(lockFile());
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), ours);
}

// A lock file that no client here holds: cut short by a power cut, garbage, another computer's (a
// settings folder copied over), a run of this machine that has ended, or one whose id the system has
// given since to another program (this test) or to this very start (after a reboot). No client answers
// for it, so the start takes it back and runs, saying which file it took.
void TestSingleInstance::lockNobodyHoldsIsTakenBack_data()
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ended.waitForStarted();
    const qint64 endedPid = ended.processId();
    ended.waitForFinished();
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Client::Lock>("lock");
    QTest::newRow("empty") << QByteArray() << Client::Lock::AsFound;
    QTest::newRow("garbage") << QByteArray("\x7f\x01 no pid here\n\xff\xfe") << Client::Lock::AsFound;
    QTest::newRow("another machine's")
        << QByteArray("4242\nmirevo_instance_client\nanother-pc\n0123456789abcdef0123456789abcdef\n"
                      "00000000-1111-2222-3333-444444444444\n")
        << Client::Lock::AsFound;
    QTest::newRow("an ended run of this machine")
        << lockOfThisMachine(endedPid, clientName) << Client::Lock::AsFound;
    // In a writable folder QLockFile itself takes back a lock whose id runs another program now; where
    // it cannot (a read-only folder), the client's own judgement must.
    QTest::newRow("an id another program runs under now")
        << lockOfThisMachine(QCoreApplication::applicationPid(), clientName) << Client::Lock::AsFound;
    QTest::newRow("the id this start runs under") << QByteArray() << Client::Lock::NamesThisStart;
}

void TestSingleInstance::lockNobodyHoldsIsTakenBack()
{
    QFETCH(QByteArray, content);
    QFETCH(Client::Lock, lock);
    QVERIFY(writeLockFile(content));

    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    Client client(dev, runtimeFolder, QStringLiteral("the client"), Client::Memory::AsBuilt,
                  Client::Settings::Writable, lock);
    QVERIFY(client.waitFor("应用程序启动成功！"));
    QCOMPARE(client.count("[SingleInstance] 收回无人持有的锁文件: " + lockFile()), 1);
    QVERIFY(!client.log().contains("运行中的客户端没有应答"));
    QVERIFY(!client.log().contains("客户端已在运行"));
    QVERIFY(client.waitFor("instance-test: connected"));
    QVERIFY(client.waitFor("instance-test: hidden"));

    // The lock it took back is its own now: a second start hands over to it.
    const int shown = client.count("instance-test: shown");
    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(second.process.waitForFinished(clientLimitMs));
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(client.waitFor("instance-test: shown", shown + 1));
    QVERIFY(!second.log().contains("收回无人持有的锁文件"));

    QVERIFY(client.leave());
    QCOMPARE(client.process.exitCode(), 0);
}

void TestSingleInstance::lockNobodyHoldsInAReadOnlyFolder_data()
{
    lockNobodyHoldsIsTakenBack_data();
}

// The same lock files in a settings folder where nothing can be removed or made (a read-only volume,
// a folder the user may not write): no client holds the lock, none ever will, and the client runs as
// it does where no lock file can be made at all, saying so once.
void TestSingleInstance::lockNobodyHoldsInAReadOnlyFolder()
{
    QFETCH(QByteArray, content);
    QFETCH(Client::Lock, lock);
    QVERIFY(writeLockFile(content));

    Client client(dev, qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("the client"),
                  Client::Memory::AsBuilt, Client::Settings::ReadOnly, lock);
    const qint64 pid = client.process.processId();
    const bool started = client.waitFor("应用程序启动成功！");
    if (client.process.state() == QProcess::NotRunning && client.process.exitCode() == readOnlyUnavailable) {
        QTest::qSkip("a mount namespace of its own is not allowed here", __FILE__, __LINE__);
        return;
    }
    QVERIFY(started);
    QCOMPARE(client.count("[SingleInstance] 无法收回无人持有的锁文件, 照常启动: " + settingsFolder()), 1);
    QVERIFY(!client.log().contains("客户端已在运行"));
    QVERIFY(!client.log().contains("运行中的客户端没有应答"));
    QVERIFY(client.leave());
    QCOMPARE(client.process.exitCode(), 0);
    // Nothing of it could change.
    QFile file(lockFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             lock == Client::Lock::NamesThisStart ? lockOfThisMachine(pid, clientName) : content);
}

void TestSingleInstance::garbledLockOfALiveClientStaysItsOwn_data()
{
    QTest::addColumn<bool>("frozen");
    QTest::newRow("the client answers") << false;
    QTest::newRow("the client is frozen") << true;
}

// A lock file that cannot be read is no proof that nobody runs: a client that answers gets the
// hand-over, and one that is frozen still makes the new start leave. Neither loses its lock.
void TestSingleInstance::garbledLockOfALiveClientStaysItsOwn()
{
    QFETCH(bool, frozen);
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(writeLockFile("garbage"));
    const auto pid = static_cast<pid_t>(first.process.processId());
    const int shown = first.count("instance-test: shown");
    if (frozen)
        QCOMPARE(::kill(pid, SIGSTOP), 0);

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    const bool left = second.process.waitForFinished(clientLimitMs);
    ::kill(pid, SIGCONT);
    QVERIFY(left);
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(!second.log().contains("收回无人持有的锁文件"));
    QVERIFY(QFile::exists(lockFile()));
    if (!frozen)
        QVERIFY(first.waitFor("instance-test: shown", shown + 1));
    QCOMPARE(first.process.state(), QProcess::Running);
    QVERIFY(first.leave());
}

void TestSingleInstance::anotherUserGetsNothingOfTheChannel_data()
{
    runtimeFolderRows();
}

// Another user of the machine either cannot reach the hand-over channel or is dropped at once: the
// client neither grows nor holds on to descriptors for them, and a name they listen under first
// takes no hand-over away from the user.
void TestSingleInstance::anotherUserGetsNothingOfTheChannel()
{
    QFETCH(QString, runtimeFolder);
    QVERIFY(makeRuntimeFolder(runtimeFolder));
    const bool squat = !isAbstract(channelIn(runtimeFolder));
    QProcess squatter;
    QString why;
    if (!listenFirstAsStranger(squatter, &why)) {
        // QSKIP with its message alone trips clang's pedantic check of its variadic arguments.
        QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
        return;
    }
    // Where the client itself falls back to that name, the squatter holds it first: its own case.
    if (!squat)
        squatter.kill();

    Client first(dev, runtimeFolder, QStringLiteral("the first client"), Client::Memory::Measured);
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(first.waitFor("instance-test: hidden"));
    const QString channel = first.channel();
    QVERIFY(!channel.isEmpty());
    const auto pid = first.process.processId();

    const qint64 rssBefore = statusFigure(pid, "VmRSS");
    QProcess flood;
    QVERIFY(startAsStranger(flood, {"flood", channel}, &why));
    QVERIFY2(flood.waitForFinished(clientLimitMs * 2), "waiting for 100 MB to be sent");
    const QByteArray flooded = flood.readAll();
    const qint64 rssAfter = statusFigure(pid, "VmRSS");
    QVERIFY2(rssAfter - rssBefore < 16 * 1024, qPrintable(QStringLiteral("%1 kB before, %2 kB after: %3")
                                                              .arg(rssBefore)
                                                              .arg(rssAfter)
                                                              .arg(QString::fromUtf8(flooded))));

    const qsizetype descriptorsBefore = openDescriptors(pid);
    QProcess hold;
    QVERIFY(startAsStranger(hold, {"hold", channel}, &why));
    const QByteArray holding = OtherAccount::nextLine(hold, clientLimitMs);
    QVERIFY2(holding.startsWith("holding"), "waiting for 1000 connections to be made");
    // Whatever was let in is gone after the request limit, the rest never was; a few descriptors of
    // the client's own may come and go meanwhile (a heartbeat, a traffic read).
    QTRY_VERIFY2_WITH_TIMEOUT(openDescriptors(pid) <= descriptorsBefore + 2,
                              qPrintable(QStringLiteral("%1 descriptors before, %2 now: %3")
                                             .arg(descriptorsBefore)
                                             .arg(openDescriptors(pid))
                                             .arg(QString::fromUtf8(holding))),
                              clientLimitMs);
    hold.closeWriteChannel();
    QVERIFY(hold.waitForFinished(clientLimitMs));

    // Nor does the other user bring the window forward.
    int shown = first.count("instance-test: shown");
    QProcess activate;
    QVERIFY(startAsStranger(activate, {"activate", channel}, &why));
    QVERIFY2(activate.waitForFinished(clientLimitMs), "waiting for the other user's request");
    const QByteArray answered = activate.readAll();
    QVERIFY2(!answered.contains("answered \"ok\""), answered.constData());
    QCOMPARE(first.count("instance-test: shown"), shown);

    // The user's own second start still reaches the first client, whoever listens elsewhere.
    shown = first.count("instance-test: shown");
    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY(second.process.waitForFinished(clientLimitMs));
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(first.waitFor("instance-test: shown", shown + 1));
    if (squat) {
        squatter.waitForReadyRead(100);
        QVERIFY2(!squatter.readAll().contains("called"), "the user's start called the other user's listener");
        squatter.kill();
        squatter.waitForFinished(clientLimitMs);
    }
    QVERIFY(first.leave());
}

// Where the client falls back to an abstract name, another user may listen under it first: the client
// then has no channel, and the user's second start, which reaches that listener, must not hand it the
// request nor take its "ok" for the client's. It finds no client of its own that answers and leaves.
void TestSingleInstance::anotherUsersListenerGetsNoRequest()
{
    const QString runtimeFolder = longRuntimeFolder();
    QVERIFY(makeRuntimeFolder(runtimeFolder));
    QProcess squatter;
    QString why;
    if (!listenFirstAsStranger(squatter, &why)) {
        QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
        return;
    }

    Client first(dev, runtimeFolder, QStringLiteral("the first client"));
    QVERIFY(first.waitFor("instance-test: connected"));
    QVERIFY(first.log().contains("[SingleInstance] 无法监听"));

    Client second(dev, runtimeFolder, QStringLiteral("the second start"));
    QVERIFY2(second.process.waitForFinished(clientLimitMs), "waiting for the second start to leave");
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(second.count("[SingleInstance] 监听者不属于本用户, 不予理会"), 1);
    squatter.waitForReadyRead(100);
    const QByteArray heard = squatter.readAll();
    QVERIFY2(!heard.contains("received"), heard.constData());
    squatter.kill();
    squatter.waitForFinished(clientLimitMs);
    QCOMPARE(first.process.state(), QProcess::Running);
    QVERIFY(first.leave());
}

int main(int argc, char *argv[])
{
    if (argc > 3 && qstrcmp(argv[1], strangerFlag) == 0)
        return stranger(argc, argv);
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
