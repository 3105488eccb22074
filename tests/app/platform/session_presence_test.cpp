#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include "app/platform/session_presence.h"
#include "app/platform/system_focus.h"
#include "support/hang_guard.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

// Points both message buses at a socket that does not exist.
class NoBus {
public:
    NoBus() {
        const QByteArray address = "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus")));
        for (int i = 0; i < 2; ++i) {
            m_had[i] = qEnvironmentVariableIsSet(kNames[i]);
            m_saved[i] = qgetenv(kNames[i]);
            qputenv(kNames[i], address);
        }
    }
    ~NoBus() {
        for (int i = 0; i < 2; ++i) {
            if (m_had[i])
                qputenv(kNames[i], m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[2] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"};
    QTemporaryDir m_dir;
    QByteArray m_saved[2];
    bool m_had[2] = {};
};

// Collects every Qt message written while it exists.
class Messages {
public:
    Messages() {
        s_seen = &m_seen;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            s_seen->append(text);
        });
    }
    ~Messages() {
        qInstallMessageHandler(m_previous);
        s_seen = nullptr;
    }
    const QStringList& seen() const { return m_seen; }

private:
    static inline QStringList* s_seen = nullptr;
    QStringList m_seen;
    QtMessageHandler m_previous = nullptr;
};

TEST(SessionPresence, WithoutABusTheDesktopSourceExistsSilentlyAndReportsNothing) {
    NoBus noBus;
    Messages messages;
    // No socket is there to connect to, so nothing can wait on an answer: the guard only
    // ends a hang.
    testing::HangGuard guard("the desktop source without a bus", std::chrono::minutes(1));  // wait: hang guard

    std::unique_ptr<SessionPresence> presence = SessionPresence::system();
    ASSERT_NE(presence, nullptr);
    int reports = 0;
    QObject::connect(presence.get(), &SessionPresence::awayChanged, [&reports](bool) { ++reports; });
    QEventLoop idle;
    QTimer::singleShot(200, &idle, &QEventLoop::quit);  // wait: quiet
    idle.exec();
    presence.reset();

    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(messages.seen().isEmpty()) << messages.seen().join(u'\n').toStdString();
}

TEST(SystemFocus, WithoutABusFocusIsOffAndTheAnswerComesAtOnce) {
    NoBus noBus;
    Messages messages;
    // No socket is there to connect to, so nothing can wait on an answer: the guard only
    // ends a hang.
    testing::HangGuard guard("reading focus without a bus", std::chrono::minutes(1));  // wait: hang guard

    EXPECT_FALSE(SystemFocus::read());
    EXPECT_FALSE(SystemFocus::read());

    EXPECT_TRUE(messages.seen().isEmpty()) << messages.seen().join(u'\n').toStdString();
}

// logind as the presence asks it: the caller's session id, that session's object path,
// and the session's PropertiesChanged signals.
class FakeLogind : public QDBusVirtualObject {
public:
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";

    explicit FakeLogind(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeLogind() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"), QDBusConnection::UnregisterTree);
    }

    bool join() {
        return m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this,
                                           QDBusConnection::SubPath) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    void change(const QVariantMap& properties) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kSessionPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << properties << QStringList();
        m_bus.send(signal);
    }
    int lookUps = 0;
    // The presence subscribes to the session's signals before it reads the session, on the
    // same connection, so the bus has its subscription once the read arrives here.
    int readings = 0;
    // What GetAll answers for the session; no answer while empty.
    QVariantMap properties;
    // Whether the caller has a session at all.
    bool hasSession = true;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1StringView("Get") &&
            message.path() == QLatin1StringView("/org/freedesktop/login1/session/auto")) {
            connection.send(hasSession ? message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("c7"))))
                                       : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                                                  QStringLiteral("No session")));
            return true;
        }
        if (message.member() == QLatin1StringView("GetAll")) {
            ++readings;
            if (properties.isEmpty())
                return false;
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.member() == QLatin1StringView("GetSession")) {
            ++lookUps;
            connection.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kSessionPath)))));
            return true;
        }
        return false;
    }

private:
    QDBusConnection m_bus;
};

TEST(SessionPresence, LogindsLockedHintAndInactiveSessionBothCountAsAway) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    FakeLogind logind(bus.connect());
    ASSERT_TRUE(logind.join());

    QList<bool> reports;
    std::unique_ptr<SessionPresence> presence =
        SessionPresence::onBuses(bus.connect(), QDBusConnection(QStringLiteral("quillmoor-no-session-bus")));
    QObject::connect(presence.get(), &SessionPresence::awayChanged, [&reports](bool away) { reports.append(away); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.lookUps > 0; }, 60000));
    ASSERT_EQ(logind.lookUps, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.readings > 0; }, 60000));

    // Waits for the report a change brings (a minute at most, which only a hang reaches).
    const auto send = [&](const QVariantMap& properties) {
        const qsizetype before = reports.size();
        logind.change(properties);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports.size() > before; }, 60000));
    };
    send({{QStringLiteral("LockedHint"), true}});
    send({{QStringLiteral("LockedHint"), false}});
    send({{QStringLiteral("Active"), false}});
    // Back to the session, but its screen is still locked.
    send({{QStringLiteral("Active"), true}, {QStringLiteral("LockedHint"), true}});
    send({{QStringLiteral("LockedHint"), false}});
    // Properties the presence does not follow report nothing: the change after one is the
    // next report, and the changes come in order.
    logind.change({{QStringLiteral("IdleHint"), true}});
    send({{QStringLiteral("LockedHint"), true}});
    EXPECT_EQ(reports, (QList<bool>{true, false, true, true, false, true}));
}

TEST(SessionPresence, TheLockStateAtStartComesFromLogindAndNoSessionCountsAsAway) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    struct Case {
        const char* name;
        bool hasSession;
        QVariantMap properties;
        bool away;
    };
    for (const Case& c : {Case{"locked", true, {{QStringLiteral("Active"), true}, {QStringLiteral("LockedHint"), true}}, true},
                          Case{"unlocked", true, {{QStringLiteral("Active"), true}, {QStringLiteral("LockedHint"), false}}, false},
                          Case{"inactive", true, {{QStringLiteral("Active"), false}, {QStringLiteral("LockedHint"), false}}, true},
                          Case{"no session", false, {}, true}}) {
        SCOPED_TRACE(c.name);
        FakeLogind logind(bus.connect());
        logind.hasSession = c.hasSession;
        logind.properties = c.properties;
        ASSERT_TRUE(logind.join());
        QList<bool> reports;
        std::unique_ptr<SessionPresence> presence =
            SessionPresence::onBuses(bus.connect(), QDBusConnection(QStringLiteral("quillmoor-no-session-bus")));
        QObject::connect(presence.get(), &SessionPresence::awayChanged, [&reports](bool away) { reports.append(away); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 60000));
        EXPECT_EQ(reports, QList<bool>{c.away});
    }
}

}  // namespace
}  // namespace quillmoor
