/*
 * Runs the keep-awake controller against a private message bus, where a fake screen saver service
 * answers, refuses or is absent. A test that needs the service calls offer() before it starts a
 * controller; the fake then answers on the fixture's thread while start() blocks on the test's
 * thread. What the fake has seen crosses back through getters that take its mutex. Releases are
 * not waited for by the controller, so tests poll for them with a time limit. Tests about timed
 * periods replace both clock and waits with one fake timer object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "app/controllers/palette/keep_awake_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "app/views/crown/inline_notice.h"
#include "app/views/crown/notch_crown.h"
#include "support/temp_home.h"
#include "support/fake_timers.h"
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
    // Returning false tells QtDBus that the message was not handled here, so calls to other
    // interfaces or unknown members do not count as served.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1StringView(KeepAwakeController::service))
            return false;
        // Bus calls arrive on the fake's thread while the test reads from its own. The arguments
        // are stored before the reply is sent, so once start() has returned they are there to
        // read.
        std::lock_guard lock(m_mutex);
        if (message.member() == QLatin1StringView("Inhibit")) {
            m_inhibitArguments = message.arguments();
            if (m_refuse)
                connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no"_s));
            else
                connection.send(message.createReply(QVariant::fromValue(quint32(77))));
            return true;
        }
        // The cookie and the count are only recorded, and no reply goes out. A call without
        // arguments would record 0, because value(0) then gives an empty variant.
        if (message.member() == QLatin1StringView("UnInhibit")) {
            m_released = message.arguments().value(0).toUInt();
            ++m_releases;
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
    int releases() const {
        std::lock_guard lock(m_mutex);
        return m_releases;
    }

private:
    bool m_refuse;
    mutable std::mutex m_mutex;
    QVariantList m_inhibitArguments;
    // Empty until the first UnInhibit, which keeps "not released yet" apart from a released cookie
    // of 0.
    std::optional<quint32> m_released;
    int m_releases = 0;
};

class KeepAwakeControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // After a skip in SetUp, GoogleTest leaves out the test body but still runs TearDown. That
        // is harmless here: m_serviceBus is empty, and quit() and wait() return at once for a
        // thread that never started.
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

    // Puts the fake on the bus. It moves to its thread before it is registered, since QtDBus
    // delivers calls on the thread the object lives in; on the test's thread they would wait
    // behind the blocked start(). The path is registered before the name, so whoever sees the name
    // also finds the object.
    void offer(bool refuse) {
        m_fake = std::make_unique<FakeScreenSaver>(refuse);
        m_fake->moveToThread(&m_thread);
        m_serviceBus = m_bus.connect();
        ASSERT_TRUE(m_serviceBus->registerVirtualObject(QString::fromLatin1(KeepAwakeController::path), m_fake.get()));
        ASSERT_TRUE(m_serviceBus->registerService(QString::fromLatin1(KeepAwakeController::service)));
    }

    // Members are destroyed in reverse order: the service connection goes first, then the fake,
    // then the thread, and the bus they all rely on goes last.
    testing::PrivateBus m_bus;
    QThread m_thread;
    std::unique_ptr<FakeScreenSaver> m_fake;
    std::optional<QDBusConnection> m_serviceBus;
    // Seconds, as the tests add 3600 to it for one hour. It stays fixed, so expected end times can
    // be compared exactly.
    double m_now = 1.8e9;
};

TEST_F(KeepAwakeControllerTest, WithoutTheServiceNothingIsKeptAwakeAndItSaysWhy) {
    // The bus works but offer() was not called, so nobody owns the service name.
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(controller.start(KeepAwakeDuration::oneHour));
    EXPECT_FALSE(controller.active());
    EXPECT_EQ(controller.failure(),
              u"This desktop has no screen saver."_s);

    // A QDBusConnection built from a name that was never connected is a disconnected one, which
    // has to give a different reason from a missing service.
    KeepAwakeController unconnected(QDBusConnection(u"quillmoor-no-bus"_s), [this] { return m_now; });
    EXPECT_FALSE(unconnected.start(KeepAwakeDuration::oneHour));
    EXPECT_EQ(unconnected.failure(), u"No desktop session bus."_s);
}

TEST_F(KeepAwakeControllerTest, ARefusalMeansNoSession) {
    offer(true);
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(controller.start(KeepAwakeDuration::twoHours));
    EXPECT_FALSE(controller.active());
    EXPECT_EQ(controller.failure(), u"The screen saver refused."_s);
}

// The reason is what the failure notice is for: the crown, at the width it takes for a
// notice, draws it whole on its trailing side.
TEST_F(KeepAwakeControllerTest, EveryFailureReasonFitsTheCrownsNotice) {
    QStringList reasons;
    KeepAwakeController unconnected(QDBusConnection(u"quillmoor-no-bus"_s), [this] { return m_now; });
    EXPECT_FALSE(unconnected.start(KeepAwakeDuration::oneHour));
    reasons << unconnected.failure();
    KeepAwakeController noService(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(noService.start(KeepAwakeDuration::oneHour));
    reasons << noService.failure();
    // Has to come after the noService case: once the name is registered, that failure can no
    // longer be produced on this bus.
    offer(true);
    KeepAwakeController refused(m_bus.connect(), [this] { return m_now; });
    EXPECT_FALSE(refused.start(KeepAwakeDuration::oneHour));
    reasons << refused.failure();

    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    NotchCrown crown(store, [&clock] { return clock.now; });
    for (const QString& reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        ASSERT_FALSE(reason.isEmpty());
        QuillmoorEvent event;
        // The position gives each reason its own event id, keep-awake-0 to keep-awake-2, so each
        // one is a new event to the store.
        event.id = u"keep-awake-"_s + QString::number(reasons.indexOf(reason));
        event.kind = QuillmoorEventKind::failed;
        event.title = u"Can’t keep this computer awake"_s;
        event.detail = reason;
        event.symbol = u"cup.and.saucer"_s;
        event.crown = CrownNotice::actionResult;
        event.occurredAt = clock.now;
        store.setCurrentEvent(event);
        QCoreApplication::processEvents();
        // The size is read after the event has become current, because the crown has to be
        // measured at the width it takes for this notice.
        crown.resize(int(store.collapsedWidth()), int(store.notchHeight()));
        auto* notice = crown.findChild<InlineNotice*>();
        ASSERT_NE(notice, nullptr);
        // First makes sure that the notice holds this reason and not the one from the previous
        // round; only then does the drawn text say whether it fits.
        ASSERT_EQ(notice->shownDetail().toStdString(), reason.toStdString());
        EXPECT_EQ(notice->drawnDetail().toStdString(), reason.toStdString());
    }
}

TEST_F(KeepAwakeControllerTest, InhibitsUntilReleased) {
    offer(false);
    KeepAwakeController controller(m_bus.connect(), [this] { return m_now; });
    ASSERT_TRUE(controller.start(KeepAwakeDuration::oneHour));
    ASSERT_TRUE(controller.active());
    EXPECT_EQ(controller.active()->until, m_now + 3600);
    EXPECT_EQ(m_fake->inhibitArguments(), (QVariantList{u"Quillmoor"_s, u"Keep this computer awake (Quillmoor)"_s}));

    controller.release();
    QElapsedTimer timer;
    timer.start();
    // release() does not wait for the fake, so the loop polls and ends as soon as the cookie
    // arrives. The 60 seconds only bound a failing run.
    while (!m_fake->released() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // 77 is the cookie the fake handed out for Inhibit, so the right inhibition was given back.
    EXPECT_EQ(m_fake->released(), 77u);

    // Until turned off: no end.
    ASSERT_TRUE(controller.start(KeepAwakeDuration::untilOff));
    EXPECT_FALSE(controller.active()->until.has_value());
}

TEST_F(KeepAwakeControllerTest, ATimedPeriodEndsOnceOnTheBootClock) {
    offer(false);
    auto timers = std::make_shared<FakeTimers>(m_now);
    KeepAwakeController controller(m_bus.connect(), [&timers] { return timers->now(); }, timers);
    int ends = 0;
    int changes = 0;
    controller.onEnd = [&ends] { ++ends; };
    QObject::connect(&controller, &KeepAwakeController::activeChanged, [&changes] { ++changes; });
    // Waits until at least count releases have arrived, then demands exactly that many: two
    // releases where one is expected make it return false.
    const auto releasesReach = [this](int count) {
        QElapsedTimer timer;
        timer.start();
        while (m_fake->releases() < count && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return m_fake->releases() == count;
    };

    ASSERT_TRUE(controller.start(KeepAwakeDuration::oneHour));
    EXPECT_EQ(controller.active()->until, m_now + 3600);
    EXPECT_EQ(timers->waits(), std::vector<double>{3600});

    // A second start replaces the first: its inhibition is given back and the end moves.
    timers->advance(600);
    ASSERT_TRUE(controller.start(KeepAwakeDuration::twoHours));
    EXPECT_TRUE(releasesReach(1));
    EXPECT_EQ(controller.active()->until, m_now + 600 + 7200);
    // Only the new wait is left. Had the first one stayed, its remaining 3000 seconds would show
    // up here too and end the new period early.
    EXPECT_EQ(timers->waits(), std::vector<double>{7200});

    // The machine slept through most of it: the end comes on the next tick, once.
    timers->sleep(7199);
    // 7199 of the 7200 seconds have passed, so running the timers without moving the clock must
    // not end anything; the one second added below does.
    timers->advance(0);
    EXPECT_TRUE(controller.active());
    EXPECT_EQ(ends, 0);
    timers->advance(1);
    EXPECT_FALSE(controller.active());
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(releasesReach(2));
    // Another full period goes by to show that no leftover wait reports the end again.
    timers->advance(7200);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(changes, 3) << "on, moved, off";

    // Until turned off: no end wait; turning off twice gives the inhibition back once.
    ASSERT_TRUE(controller.start(KeepAwakeDuration::untilOff));
    EXPECT_EQ(timers->pending(), 0);
    controller.release();
    controller.clearActive();
    controller.release();
    controller.clearActive();
    EXPECT_TRUE(releasesReach(3));
    // releasesReach(3) returns at the third release, so these extra rounds give a wrong fourth one
    // the chance to arrive before the count is checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_fake->releases(), 3);
    EXPECT_EQ(ends, 1) << "turning off is no end";
}

TEST_F(KeepAwakeControllerTest, AFailedRestartLeavesItOff) {
    offer(false);
    auto timers = std::make_shared<FakeTimers>(m_now);
    {
        KeepAwakeController controller(m_bus.connect(), [&timers] { return timers->now(); }, timers);
        ASSERT_TRUE(controller.start(KeepAwakeDuration::oneHour));
        // The service goes away: the new start fails and nothing of the old period stays.
        m_serviceBus->unregisterService(QString::fromLatin1(KeepAwakeController::service));
        EXPECT_FALSE(controller.start(KeepAwakeDuration::twoHours));
        EXPECT_FALSE(controller.active());
        // The first hour's wait must be gone as well, or it would later report the end of a period
        // that no longer exists.
        EXPECT_EQ(timers->pending(), 0);
    }
}

}  // namespace
}  // namespace quillmoor
