#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "app/palette/keep_awake_controller.h"
#include "support/private_bus.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// org.freedesktop.ScreenSaver as a desktop offers it, on a thread of its own so that
// the controller's bounded blocking call gets its answer.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    explicit FakeScreenSaver(bool refuse) : m_refuse(refuse) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1StringView(KeepAwakeController::service))
            return false;
        std::lock_guard lock(m_mutex);
        if (message.member() == QLatin1StringView("Inhibit")) {
            m_inhibitArguments = message.arguments();
            if (m_refuse)
                connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no"_s));
            else
                connection.send(message.createReply(QVariant::fromValue(quint32(77))));
            return true;
        }
        if (message.member() == QLatin1StringView("UnInhibit")) {
            m_released = message.arguments().value(0).toUInt();
            return true;
        }
        return false;
    }

    QVariantList inhibitArguments() const {
        std::lock_guard lock(m_mutex);
        return m_inhibitArguments;
    }
    std::optional<quint32> released() const {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    bool m_refuse;
    mutable std::mutex m_mutex;
    QVariantList m_inhibitArguments;
    std::optional<quint32> m_released;
};

class KeepAwakeControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_bus.running())
            GTEST_SKIP() << "no dbus-daemon";
        m_thread.start();
    }
    void TearDown() override {
        if (m_serviceBus) {
            m_serviceBus->unregisterService(QString::fromLatin1(KeepAwakeController::service));
            m_serviceBus->unregisterObject(QString::fromLatin1(KeepAwakeController::path));
        }
        // The fake is deleted after its thread has ended.
        m_thread.quit();
        m_thread.wait();
    }

    void offer(bool refuse) {
        m_fake = std::make_unique<FakeScreenSaver>(refuse);
        m_fake->moveToThread(&m_thread);
        m_serviceBus = m_bus.connect();
        ASSERT_TRUE(m_serviceBus->registerVirtualObject(QString::fromLatin1(KeepAwakeController::path), m_fake.get()));
        ASSERT_TRUE(m_serviceBus->registerService(QString::fromLatin1(KeepAwakeController::service)));
    }

    testing::PrivateBus m_bus;
    QThread m_thread;
    std::unique_ptr<FakeScreenSaver> m_fake;
    std::optional<QDBusConnection> m_serviceBus;
    double m_now = 1.8e9;
};

TEST_F(KeepAwakeControllerTest, WithoutTheServiceNothingIsKeptAwake) {
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(controller.start(KeepAwakeDuration::oneHour));
    EXPECT_FALSE(controller.active());
}

TEST_F(KeepAwakeControllerTest, ARefusalMeansNoSession) {
    offer(true);
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(controller.start(KeepAwakeDuration::twoHours));
    EXPECT_FALSE(controller.active());
}

TEST_F(KeepAwakeControllerTest, InhibitsUntilReleased) {
    offer(false);
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    ASSERT_TRUE(controller.start(KeepAwakeDuration::oneHour));
    ASSERT_TRUE(controller.active());
    EXPECT_EQ(controller.active()->until, m_now + 3600);
    EXPECT_EQ(m_fake->inhibitArguments().value(0).toString(), u"Quillmoor"_s);

    controller.release();
    QElapsedTimer timer;
    timer.start();
    while (!m_fake->released() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(m_fake->released(), 77u);

    // Until turned off: no end.
    ASSERT_TRUE(controller.start(KeepAwakeDuration::untilOff));
    EXPECT_FALSE(controller.active()->until.has_value());
}

}  // namespace
}  // namespace quillmoor
