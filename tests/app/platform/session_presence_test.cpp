#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include "app/platform/session_presence.h"
#include "app/platform/system_focus.h"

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

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(SessionPresence, WithoutABusTheDesktopSourceExistsSilentlyAndReportsNothing) {
    NoBus noBus;
    Messages messages;
    QElapsedTimer clock;
    clock.start();

    std::unique_ptr<SessionPresence> presence = SessionPresence::system();
    ASSERT_NE(presence, nullptr);
    int reports = 0;
    QObject::connect(presence.get(), &SessionPresence::awayChanged, [&reports](bool) { ++reports; });
    runEventLoop(200);
    presence.reset();

    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(messages.seen().isEmpty()) << messages.seen().join(u'\n').toStdString();
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(SystemFocus, WithoutABusFocusIsOffAndTheAnswerComesAtOnce) {
    NoBus noBus;
    Messages messages;
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(SystemFocus::read());
    EXPECT_FALSE(SystemFocus::read());

    EXPECT_TRUE(messages.seen().isEmpty()) << messages.seen().join(u'\n').toStdString();
    EXPECT_LT(clock.elapsed(), 1000);
}

}  // namespace
}  // namespace quillmoor
