#include "Loopback.h"
#include "OtherAccount.h"
#include "ProcessTies.h"
#include "StandinStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

const char *starterFlag = "--v2ray-starter";
// A cut-off for a program that hangs, far beyond what the slowest build needs.
constexpr int limitMs = 60000;

QByteArray v2rayConfig(quint16 port)
{
    const QJsonObject config{
        {QStringLiteral("inbounds"),
         QJsonArray{QJsonObject{{QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("port"), port},
                                {QStringLiteral("protocol"), QStringLiteral("socks")}}}},
        {QStringLiteral("outbounds"),
         QJsonArray{QJsonObject{{QStringLiteral("protocol"), QStringLiteral("freedom")}}}}};
    return QJsonDocument(config).toJson();
}

// Starts v2ray as the demo's endpoint, the core stand-in and the tests' vmess server do: the program
// the tooling runs, tied to this process. Says which user runs it, then v2ray's process id once v2ray
// listens, and runs until it is killed or its input closes.
int starter(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    out << OtherAccount::runsAs(::getuid()) << Qt::endl;
    const quint16 port = Loopback::freePort();
    QProcess v2ray;
    ProcessTies::endWithThisProcess(v2ray);
    v2ray.setProcessChannelMode(QProcess::MergedChannels);
    v2ray.start(ProcessTies::v2rayProgram(), {QStringLiteral("-config"), QStringLiteral("stdin:")});
    if (!v2ray.waitForStarted(limitMs)) {
        out << "cannot start v2ray (" << ProcessTies::v2rayProgram() << "): " << v2ray.errorString()
            << Qt::endl;
        return 1;
    }
    v2ray.write(v2rayConfig(port));
    v2ray.closeWriteChannel();
    while (!Loopback::accepts(port)) {
        if (v2ray.waitForFinished(10)) {
            out << "v2ray ended: " << v2ray.readAll() << Qt::endl;
            return 1;
        }
    }
    out << "v2ray " << v2ray.processId() << Qt::endl;
    ProcessTies::quitWhenInputCloses(application);
    return application.exec();
}

bool runsV2Ray(qint64 pid)
{
    return Standin::StandinStore::imageName(pid) == QLatin1String("v2ray");
}

} // namespace

class TestProcessTies : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void v2rayEndsWithItsKilledStarter();

private:
    qint64 v2ray = 0;
};

void TestProcessTies::cleanup()
{
    // A tie that did not hold must not leave v2ray running after the test.
    if (v2ray > 0 && runsV2Ray(v2ray))
        ::kill(static_cast<pid_t>(v2ray), SIGKILL);
    v2ray = 0;
}

// A program that starts v2ray is killed (a core the client ends, a test or a demo that dies): its v2ray
// must end with it, whoever runs it. Debian's v2ray carries a file capability, and running such a file
// drops the kernel's tie for anyone but root, so a suite run by root checks the tie as another user.
void TestProcessTies::v2rayEndsWithItsKilledStarter()
{
    QProcess starter;
    starter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (::geteuid() == 0) {
        QString why;
        if (!OtherAccount::startThisProgram(starter, {starterFlag}, &why)) {
            QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
            return;
        }
    } else {
        starter.start(QCoreApplication::applicationFilePath(), {starterFlag});
        QCOMPARE(OtherAccount::nextLine(starter, limitMs), OtherAccount::runsAs(::geteuid()));
    }
    const QByteArray started = OtherAccount::nextLine(starter, limitMs);
    QVERIFY2(started.startsWith("v2ray "), started.constData());
    v2ray = started.mid(6).toLongLong();
    QVERIFY(runsV2Ray(v2ray));

    starter.kill();
    QVERIFY2(starter.waitForFinished(limitMs), "waiting for the starter to end");
    QTRY_VERIFY2_WITH_TIMEOUT(!runsV2Ray(v2ray), "waiting for v2ray to end with its starter", 10000);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], starterFlag) == 0)
        return starter(argc, argv);
    QCoreApplication application(argc, argv);
    TestProcessTies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processties.moc"
