#include "ChildLog.h"
#include "DevService.h"
#include "LocalPorts.h"
#include "StandinState.h"
#include "api/network/HttpClient.h"
#include "api/services/HeartbeatService.h"
#include "app/ClientExit.h"
#include "app/QmlApiAdapter.h"
#include "app/TerminationSignals.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <csignal>

using Tavorin::Api::QmlApiAdapter;
using Tavorin::Api::Network::HttpClient;
using Tavorin::Api::Services::HeartbeatService;

namespace {
const char *childFlag = "--connect-then-quit";
// A cut-off for a child that hangs, far beyond what the slowest build needs to sign in and connect.
constexpr int childLimitMs = 120000;

// How the child leaves once connected: through the application's quit, by a signal the test sends, or
// by closing the window as a user does. The real window is open in every case, and its closing
// disconnects first: a quit closes the windows too. Ending the event loop itself (exit) closes nothing:
// the teardown then runs at aboutToQuit alone, as at the end of a Windows session. A termination signal
// may also come while the window's close waits for its goodbye (WindowThenSignal).
enum class Leaving { Quit, Signal, Window, Exit, WindowThenSignal };

// Asks the development service to answer the next request of `method` `path` that much later.
void delayNextReply(QNetworkAccessManager &network, const QString &baseUrl, const QString &method,
                    const QString &path, int delayMs, const std::function<void()> &then)
{
    QUrl url(baseUrl);
    url.setPath(QStringLiteral("/_control/script"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject script{{"method", method}, {"path", path}, {"delay_ms", delayMs}};
    QNetworkReply *reply = network.post(request, QJsonDocument(script).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, then]() {
        reply->deleteLater();
        then();
    });
}

// Run as the client: sign in, connect once, and leave once the connection's first heartbeat is
// answered (with a `goodbyeDelayMs` alone, once the goodbye is set to be answered that late). With a
// `lateList` delay, a server list is asked for just before leaving and answered that
// much later, the goodbye `goodbyeDelayMs` later, and the child connects on the list as on every list:
// a connect that must not start anything once the client is leaving. The child leaves `leaveAfterMs`
// after asking for the list. WindowThenSignal closes the window once the goodbye is set to be answered
// `goodbyeDelayMs` late, and raises SIGTERM `leaveAfterMs` into the close's wait for it.
int connectThenLeave(const QString &baseUrl, Leaving leaving, int lateList, int goodbyeDelayMs,
                     int leaveAfterMs)
{
    Tavorin::Api::TerminationSignals terminationSignals;
    HttpClient::instance()->setBaseUrl(baseUrl);
    LocalPorts::useFree();
    auto *api = new QmlApiAdapter(QCoreApplication::instance());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("API"), api);
    engine.addImportPath(QStringLiteral(":/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/UntitledProject1Content/App.qml")));
    if (engine.rootObjects().isEmpty())
        return 5;
    Tavorin::Api::ClientExit::instance()->watchWindow(engine.rootObjects().first());
    QNetworkAccessManager control;
    bool connecting = false;
    bool connected = false;
    bool leftAlready = false;
    QObject::connect(api, &QmlApiAdapter::loginSuccess, api, [api]() { api->activateFreeTrial(); });
    QObject::connect(api, &QmlApiAdapter::trialActivated, api, [api]() { api->getServers("free"); });
    QObject::connect(api, &QmlApiAdapter::serversLoaded, api, [&, api](const QVariantList &servers) {
        // The main screen asks for lists of its own; one connection is what the test is about.
        if (connecting && lateList == 0)
            return;
        connecting = true;
        const QVariantMap server = servers.value(0).toMap();
        QTextStream(stdout) << "connecting" << Qt::endl;
        api->connectVpn(server.value("id").toInt(), server.value("vmessLink").toString(), false);
    });
    QObject::connect(api, &QmlApiAdapter::vpnConnected, api, [&connected]() {
        connected = true;
        QTextStream(stdout) << "connected" << Qt::endl;
    });
    const auto leave = [leaving, &engine]() {
        if (leaving == Leaving::Quit)
            QCoreApplication::quit();
        else if (leaving == Leaving::Exit)
            QCoreApplication::exit(0);
        else if (leaving == Leaving::Window || leaving == Leaving::WindowThenSignal)
            qobject_cast<QQuickWindow *>(engine.rootObjects().first())->close();
    };
    // Once the connection's first heartbeat is answered, the goodbye is the only heartbeat whose
    // answer the teardown waits for.
    QObject::connect(HeartbeatService::instance(), &HeartbeatService::heartbeatSuccess, api, [&, api]() {
        if (leftAlready)
            return;
        leftAlready = true;
        QTextStream(stdout) << "heartbeat answered" << Qt::endl;
        if (lateList == 0 && goodbyeDelayMs > 0) {
            // The goodbye is answered that late, or never within the run: the test's signal, or the
            // child's own leave, comes once that is set.
            delayNextReply(control, baseUrl, "POST", "heartbeat", goodbyeDelayMs, [&, api]() {
                if (leaving == Leaving::WindowThenSignal)
                    QTimer::singleShot(leaveAfterMs, api, []() { ::raise(SIGTERM); });
                QTextStream(stdout) << "goodbye delayed" << Qt::endl;
                leave();
            });
            return;
        }
        if (lateList == 0) {
            leave();
            return;
        }
        // The goodbye's answer comes late; the list comes while the teardown waits for it.
        delayNextReply(control, baseUrl, "POST", "heartbeat", goodbyeDelayMs, [&, api]() {
            delayNextReply(control, baseUrl, "GET", "servers", lateList, [&, api]() {
                api->getServers("free");
                QTimer::singleShot(leaveAfterMs, api, leave);
            });
        });
    });
    QObject::connect(api, &QmlApiAdapter::vpnConnectionFailed, api, [&connected]() {
        if (!connected)
            QCoreApplication::exit(3);
    });
    api->login(DevService::demoEmail(), DevService::demoPassword());
    QTimer::singleShot(childLimitMs, []() {
        qWarning("the child gave up: it never connected and left");
        QCoreApplication::exit(4);
    });
    return QCoreApplication::exec();
}
} // namespace

// Leaving the client while connected: the final heartbeat reaches the service and the system proxy
// is switched off before the process is gone, not in destructors that run without an event loop.
// A shutdown, Ctrl+C or a closed terminal (SIGTERM, SIGINT, SIGHUP) leaves it the same way.
class TestQuitTeardown : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leavingWhileConnectedCleansUp_data();
    void leavingWhileConnectedCleansUp();
};

void TestQuitTeardown::init()
{
    StandinState::reset();
    LocalPorts::useFree();
}

void TestQuitTeardown::cleanup()
{
    // A client that died without its teardown leaves its core and its proxy settings: they must not
    // fail the next row.
    if (const qint64 core = StandinState::corePid(); core > 0)
        ::kill(static_cast<pid_t>(core), SIGKILL);
    StandinState::reset();
}

void TestQuitTeardown::leavingWhileConnectedCleansUp_data()
{
    QTest::addColumn<QString>("leaving"); // "window", "quit", "exit" or "signal"
    QTest::addColumn<int>("signalNumber");
    // How late a server list asked for as the child leaves is answered, and its goodbye; 0: no such list.
    QTest::addColumn<int>("lateList");
    QTest::addColumn<int>("goodbyeDelay");
    QTest::addColumn<int>("leaveAfter");
    QTest::newRow("window closed") << "window" << 0 << 0 << 0 << 0;
    QTest::newRow("application quit") << "quit" << 0 << 0 << 0 << 0;
    QTest::newRow("SIGTERM") << "signal" << int(SIGTERM) << 0 << 0 << 0;
    QTest::newRow("SIGINT") << "signal" << int(SIGINT) << 0 << 0 << 0;
    QTest::newRow("SIGHUP") << "signal" << int(SIGHUP) << 0 << 0 << 0;
    QTest::newRow("window closed, a server list during the goodbye") << "window" << 0 << 400 << 1500 << 0;
    QTest::newRow("application quit, a server list during the goodbye") << "quit" << 0 << 400 << 1500 << 0;
    QTest::newRow("event loop ended, a server list during the goodbye") << "exit" << 0 << 400 << 1500 << 0;
    // The goodbye is answered first: the list comes while the last requests are waited for.
    QTest::newRow("event loop ended, a server list after the goodbye") << "exit" << 0 << 1000 << 100 << 0;
    // The list comes while connected, and its connect first ends the connection: the window closes
    // while that waits for its goodbye, and the connect must not go on once it is over.
    QTest::newRow("window closed while a connect elsewhere ends the connection")
        << "window" << 0 << 50 << 1500 << 600;
    // The signal's quit ends the close's wait for the goodbye, which has no answer yet: the log must not
    // say it had one.
    QTest::newRow("SIGTERM while the window's goodbye is unanswered")
        << "window-then-signal" << 0 << 0 << 8000 << 200;
    // A goodbye the service never answers: the exit waits for it once, within the goodbye's one bound,
    // however many paths of the teardown would wait.
    QTest::newRow("window closed, the goodbye never answered") << "window" << 0 << 0 << 600000 << 0;
    QTest::newRow("SIGTERM, the goodbye never answered") << "signal" << int(SIGTERM) << 0 << 600000 << 0;
}

void TestQuitTeardown::leavingWhileConnectedCleansUp()
{
    QFETCH(QString, leaving);
    QFETCH(int, signalNumber);
    QFETCH(int, lateList);
    QFETCH(int, goodbyeDelay);
    QFETCH(int, leaveAfter);
    DevService dev;
    QVERIFY(dev.start());
    QProcess client;
    ChildLog log(QStringLiteral("the client"));
    client.start(QCoreApplication::applicationFilePath(),
                 {childFlag, dev.baseUrl(), leaving, QString::number(lateList), QString::number(goodbyeDelay),
                  QString::number(leaveAfter)});
    QByteArray output;
    if (signalNumber > 0) {
        // The goodbye's delay, where there is one, is set before the signal comes.
        const QByteArray ready = goodbyeDelay > 0 ? "goodbye delayed" : "heartbeat answered";
        QVERIFY2(QTest::qWaitFor(
                     [&]() {
                         client.waitForReadyRead(100);
                         return (output += client.readAllStandardOutput()).contains(ready);
                     },
                     childLimitMs),
                 "waiting for the child's first heartbeat to be answered");
        QCOMPARE(::kill(static_cast<pid_t>(client.processId()), signalNumber), 0);
    }
    QVERIFY2(client.waitForFinished(childLimitMs), "waiting for the child to leave");
    output += client.readAllStandardOutput();
    log.append(client.readAllStandardError());

    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(output.contains("connected"));
    QVERIFY(!dev.goodbyes().isEmpty());
    QCOMPARE(StandinState::registryValue("ProxyEnable"), QString("0"));
    QCOMPARE(StandinState::environmentVariable("http_proxy"), QString());
    const qint64 core = StandinState::corePid();
    QVERIFY(core <= 0 || ::kill(static_cast<pid_t>(core), 0) != 0);
    // One core was started, however many lists came: the one that came while the client was leaving
    // started nothing. (A core killed at once may not get as far as the stand-in's own record.)
    QCOMPARE(log.count("[V2RayCore] XRay进程已启动, PID:"), 1);
    if (lateList > 0)
        QVERIFY(log.contains("[VpnConnectionService] 客户端正在退出, 不再连接"));
    if (leaving == QLatin1String("window-then-signal")) {
        QVERIFY(log.contains("[TerminationSignals] 收到终止信号"));
        QVERIFY(!log.contains("[VpnConnectionService] 告别心跳已应答"));
        QVERIFY(log.contains("[VpnConnectionService] 告别心跳未等到应答"));
    }
    if (goodbyeDelay > childLimitMs) {
        // Waited for once: the requests still in flight at the end of the event loop (the goodbye among
        // them) get no wait of their own after the goodbye's has taken the whole bound.
        QCOMPARE(log.count("[VpnConnectionService] 告别心跳未等到应答"), 1);
        QVERIFY(!log.contains("[VpnConnectionService] 告别心跳已应答"));
        QVERIFY(!log.contains("[VpnConnectionService] 等待进行中的请求"));
    }
}

int main(int argc, char **argv)
{
    if (argc > 6 && qstrcmp(argv[1], childFlag) == 0) {
        const Leaving leaving = qstrcmp(argv[3], "signal") == 0               ? Leaving::Signal
                                : qstrcmp(argv[3], "window") == 0             ? Leaving::Window
                                : qstrcmp(argv[3], "window-then-signal") == 0 ? Leaving::WindowThenSignal
                                : qstrcmp(argv[3], "exit") == 0               ? Leaving::Exit
                                                                              : Leaving::Quit;
        QGuiApplication app(argc, argv);
        return connectThenLeave(QString::fromLocal8Bit(argv[2]), leaving, atoi(argv[4]), atoi(argv[5]),
                                atoi(argv[6]));
    }
    QCoreApplication app(argc, argv);
    TestQuitTeardown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitteardown.moc"
