#include "VpnTestSupport.h"
#include "vpn/EngineRecords.h"
#include "vpn/RunIdentity.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

using Tavorin::Api::Vpn::EngineRecords;
using Tavorin::Api::Vpn::RunIdentity;
using Found = RunIdentity::Process::Found;

namespace {
// An id the system answers for as a test tells it to; this test's own process is never it.
constexpr qint64 writerPid = 4242;
} // namespace

// Whose a record of the engine is: the run that wrote it, or for an older build's record its process id
// alone. What the system says of that id decides whether the start-up repair may take back what the
// record names, and whether a configuration folder of that run may go. The answers are those of
// Windows, where a process this one may not open belongs to another account (the system's own, a
// service, another user's program): never a run of this user's client, which can open its own.
class TestEngineRecords : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { RunIdentity::setLookup({}); }
    void writerOfARecord_data();
    void writerOfARecord();
};

void TestEngineRecords::writerOfARecord_data()
{
    QTest::addColumn<bool>("namesItsRun"); // otherwise an older build's record: the process id alone
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("start"); // what the system says the process under the id started at
    QTest::addColumn<bool>("ended");
    const int none = int(Found::NoSuchProcess);
    const int denied = int(Found::AccessDenied);
    const int running = int(Found::Running);
    QTest::newRow("its run: no such process") << true << none << "" << true;
    QTest::newRow("its run: access denied") << true << denied << "" << true;
    QTest::newRow("its run: running since the start it names") << true << running << "start" << false;
    QTest::newRow("its run: running since another start") << true << running << "later" << true;
    QTest::newRow("an older build's: no such process") << false << none << "" << true;
    QTest::newRow("an older build's: access denied") << false << denied << "" << true;
    QTest::newRow("an older build's: running") << false << running << "start" << false;
}

void TestEngineRecords::writerOfARecord()
{
    QFETCH(bool, namesItsRun);
    QFETCH(int, found);
    QFETCH(QString, start);
    QFETCH(bool, ended);
    // The run that wrote the record: the writer's id, started at "start".
    VpnTest::answerFor(writerPid, {Found::Running, QStringLiteral("start")});
    const QString writer = RunIdentity::ofProcess(writerPid);
    QVERIFY(!writer.isEmpty());
    QJsonObject record{{"url", "socks://127.0.0.1:10315"}, {"owner", writerPid}};
    if (namesItsRun)
        record.insert("run", writer);

    VpnTest::answerFor(writerPid, {Found(found), start});
    QCOMPARE(EngineRecords::fromEndedRun(record), ended);
    // A configuration folder names its run the same way, and goes with it.
    if (namesItsRun)
        QCOMPARE(!RunIdentity::isAlive(writer), ended);
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TestEngineRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginerecords.moc"
