/*
 * Drives AirDropSender over a private message bus against a fake device daemon, checking when it
 * counts as available, what it sends and what it reports. A test sets the fake's device list, lets
 * it claim its bus name, then pumps events until the sender's state or a report shows that the
 * answer came back. Calls the fake accepts are recorded, so what went out is compared with what
 * onResult said. The fixture shares bus, daemon and sender between the sending tests, and its
 * offer() has to run before a send that should find a device. Where no bus daemon runs, the tests
 * that need one are skipped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusMetaType>
#include <QtGui/QImage>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "app/controllers/shelf/air_drop_sender.h"
#include "app/platform/background_pool.h"
#include "app/modules/fake_item_providers.h"
#include "support/pool_stall.h"
#include "support/private_bus.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// KDE Connect's daemon as far as the sender asks it: the ids and names of reachable
// paired devices, and each device's share calls.
class FakeConnectDaemon final : public QDBusVirtualObject {
public:
    explicit FakeConnectDaemon(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeConnectDaemon() override { leave(); }

    // Read afresh at each question, so a change here reaches the sender only when it next asks.
    QStringList devices;
    // While empty, a deviceNames call goes unhandled, as with a daemon that doesn't know the call.
    QMap<QString, QString> names;
    // Arguments of each devices call, recorded before the reply is sent. A non-empty list
    // therefore proves that the question arrived, not that the sender has read the answer.
    QList<QVariantList> asked;
    // Device id, member, argument.
    QList<std::tuple<QString, QString, QString>> shared;
    // Ids whose share calls get an error reply. Those calls are not added to shared, which holds
    // accepted calls alone.
    QSet<QString> refusing;

    // The object goes up before the name. A sender that asks as soon as the name appears then
    // finds something answering at the path, and if the object can't be registered the name is not
    // claimed.
    bool join() {
        return m_bus.registerVirtualObject(QString::fromLatin1(AirDropSender::daemonPath), this,
                                           QDBusConnection::SubPath) &&
               m_bus.registerService(QString::fromLatin1(AirDropSender::daemonService));
    }
    // Undoes join() in reverse, name first. It also runs from the destructor, so a test that has
    // already called it goes through it twice; the second pass finds nothing to remove.
    void leave() {
        m_bus.unregisterService(QString::fromLatin1(AirDropSender::daemonService));
        m_bus.unregisterObject(QString::fromLatin1(AirDropSender::daemonPath), QDBusConnection::UnregisterTree);
    }

    QString introspect(const QString&) const override { return {}; }
    // Returning true means a reply has been sent from here; returning false leaves the message to
    // Qt, which answers the caller with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QLatin1StringView(AirDropSender::daemonInterface)) {
            if (message.member() == QLatin1StringView("devices")) {
                asked.append(message.arguments());
                connection.send(message.createReply(QVariant(devices)));
                return true;
            }
            if (message.member() == QLatin1StringView("deviceNames") && !names.isEmpty()) {
                connection.send(message.createReply(QVariant::fromValue(names)));
                return true;
            }
            return false;
        }
        if (message.interface() == QLatin1StringView(AirDropSender::shareInterface)) {
            const QStringList parts = message.path().split(u'/');
            // The id is the last part but one of the path: "/x/phone_1/share" splits into "", "x",
            // "phone_1", "share", and index 4 - 2 gives "phone_1".
            const QString device = parts.value(parts.size() - 2);
            if (refusing.contains(device)) {
                connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no"_s));
                return true;
            }
            // Keeps the first argument as text; a call without arguments is recorded with an empty
            // string.
            shared.append({device, message.member(), message.arguments().value(0).toString()});
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QDBusConnection m_bus;
};

// One onResult call, held as a value so that a whole report can be compared at once. The name is
// unset when the sender gave none.
struct SentReport {
    bool sent = false;
    int count = 0;
    std::optional<QString> name;
    bool operator==(const SentReport&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SentReport; without it a failed comparison would print raw bytes.
void PrintTo(const SentReport& report, std::ostream* out) {
    *out << (report.sent ? "sent " : "not sent ") << report.count << ' '
         << (report.name ? report.name->toStdString() : std::string("(none)"));
}

TEST(AirDropSender, IsAvailableWhileTheConnectDaemonHasAReachablePairedDevice) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    AirDropSender sender;
    int changes = 0;
    // Counts every change signal, so the total at the end also catches a signal sent without a
    // change.
    QObject::connect(&sender, &AirDropSender::availabilityChanged, [&changes] { ++changes; });
    FakeConnectDaemon daemon(bus.connect());
    sender.watch(bus.connect());
    sender.refreshAvailability();
    // No daemon yet: no answer makes it available.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(sender.available());

    daemon.devices = {u"phone_1"_s};
    ASSERT_TRUE(daemon.join());
    ASSERT_TRUE(testing::pumpUntil([&sender] { return sender.available(); })) << "asked again when it appeared";
    ASSERT_FALSE(daemon.asked.isEmpty());
    EXPECT_EQ(daemon.asked.last(), (QVariantList{true, true})) << "reachable and paired only";

    // Changing the list tells the sender nothing by itself; the refresh makes it ask again.
    daemon.devices.clear();
    sender.refreshAvailability();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return !sender.available(); }));
    daemon.devices = {u"phone_1"_s};
    sender.refreshAvailability();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return sender.available(); }));
    // No refresh follows: losing the bus name has to be enough to end availability.
    daemon.leave();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return !sender.available(); })) << "gone with the daemon";
    // On when the daemon joins, off when its list empties, on when the phone returns, off when it
    // leaves: four changes. The unanswered question at the start adds none.
    EXPECT_EQ(changes, 4);
}


TEST(AirDropSender, NeverStartsTheConnectDaemon) {
    // The desktop can start KDE Connect's daemon on demand; this one only notes that it ran.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString started = folder.filePath(u"started"_s);
    const QString program = folder.filePath(u"kdeconnectd"_s);
    {
        // The inner block closes the script before the bus could run it; a file still open for
        // writing may be unflushed and can't be executed.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho ran >> '" + QFile::encodeName(started) + "'\n");
    }
    // Without the execute bit the bus could not run the script, and the missing marker file would
    // prove nothing.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Registers the script as the program that the bus starts for the daemon's name, so a call
    // that allowed activation would leave the marker file behind.
    testing::PrivateBus bus({{QString::fromLatin1(AirDropSender::daemonService), program}});
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    AirDropSender sender;
    QList<bool> results;
    sender.onResult = [&results](bool sent, int, const std::optional<QString>&) { results.append(sent); };
    // Self-check devices stand until the daemon's answer, so its arrival shows.
    sender.setDiagnosticDevices({{u"phone_1"_s, u"Phone"_s}});
    sender.watch(bus.connect());
    ASSERT_TRUE(testing::pumpUntil([&sender] { return !sender.available(); })) << "the question was answered";
    EXPECT_FALSE(QFile::exists(started)) << "asking for the devices started the daemon";

    // A send to a device known from before finds no daemon either, and starts none.
    sender.sendTo(u"phone_1"_s, {QVariant(u"hello"_s)});
    ASSERT_TRUE(testing::pumpUntil([&results] { return !results.isEmpty(); }));
    EXPECT_EQ(results, QList<bool>{false});
    EXPECT_FALSE(QFile::exists(started)) << "sending started the daemon";
}

// A lone file gives its last path part, a lone web address its host in ASCII form, and a URL
// without a host its whole text. No items, several items or plain text give no name.
TEST(AirDropSender, NamesALoneUrlOnly) {
    struct Case {
        QVariantList items;
        std::optional<QString> name;
    };
    const QList<Case> cases{
        {{}, std::nullopt},
        {{QUrl::fromLocalFile(u"/home/me/report.pdf"_s)}, u"report.pdf"_s},
        {{QUrl(u"https://example.org/a/page?x=1"_s)}, u"example.org"_s},
        {{QUrl(u"https://bücher.example/"_s)}, u"xn--bcher-kva.example"_s},
        {{QUrl(u"mailto:someone@example.org"_s)}, u"mailto:someone@example.org"_s},
        {{QUrl::fromLocalFile(u"/a"_s), QUrl::fromLocalFile(u"/b"_s)}, std::nullopt},
        {{u"plain words"_s}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AirDropSender::displayName(c.items), c.name) << c.items.size();
}

class AirDropSendTest : public ::testing::Test {
protected:
    // The daemon is created here but not yet on the bus; offer() joins it once the test has chosen
    // its devices.
    void SetUp() override {
        if (!m_bus.running())
            GTEST_SKIP() << "no dbus-daemon";
        m_daemon = std::make_unique<FakeConnectDaemon>(m_bus.connect());
        // Keeps written images inside the temporary folder, which is removed with the fixture.
        m_sender.imageFolder = m_folder.path() + u"/KDE Connect"_s;
        m_sender.onResult = [this](bool sent, int count, const std::optional<QString>& name) {
            reports.append({sent, count, name});
        };
        // Answers at once with pick and keeps the list it was shown. An unset pick stands for a
        // user who closes the choice.
        m_sender.chooseDevice = [this](const QList<NearbyDevice>& devices,
                                       std::function<void(std::optional<QString>)> done) {
            offered = devices;
            done(pick);
        };
    }

    // The daemon offers these devices and the sender has heard of them.
    void offer(const QStringList& ids, const QMap<QString, QString>& names = {}) {
        m_daemon->devices = ids;
        m_daemon->names = names;
        ASSERT_TRUE(m_daemon->join());
        m_sender.watch(m_bus.connect());
        // With no usable id the sender stays unavailable, which is also its state before asking.
        // The wait therefore also requires that the daemon was asked, or it would end at once.
        const bool any = std::ranges::any_of(ids, &AirDropSender::isDeviceId);
        ASSERT_TRUE(testing::pumpUntil([this, any] { return !m_daemon->asked.isEmpty() && m_sender.available() == any; }));
    }
    bool reported(qsizetype count) {
        return testing::pumpUntil([this, count] { return reports.size() >= count; });
    }

    // Declared first so that it is destroyed last, after the sender and the daemon that hold
    // connections to it.
    testing::PrivateBus m_bus;
    QTemporaryDir m_folder;
    std::unique_ptr<FakeConnectDaemon> m_daemon;
    AirDropSender m_sender;
    QList<SentReport> reports;
    QList<NearbyDevice> offered;
    std::optional<QString> pick;
};

TEST_F(AirDropSendTest, WithoutADeviceNothingIsSentAndTheReportComesAtOnce) {
    struct Case {
        QVariantList items;
        SentReport report;
    };
    const QList<Case> cases{
        {{}, {false, 0, std::nullopt}},
        {{QUrl::fromLocalFile(u"/home/me/report.pdf"_s)}, {false, 1, u"report.pdf"_s}},
        {{QUrl(u"https://example.org/x"_s), u"note"_s}, {false, 2, std::nullopt}},
    };
    offer({});
    for (const Case& c : cases) {
        reports.clear();
        m_sender.send(c.items);
        // No events are pumped between the send and this check, so the report has to come from
        // within send() itself.
        ASSERT_EQ(reports.size(), 1) << "at once";
        EXPECT_EQ(reports[0], c.report);
        EXPECT_EQ(m_sender.lastFailure(), AirDropSender::Failure::unavailable);
    }
    EXPECT_TRUE(m_daemon->shared.isEmpty());
}

TEST_F(AirDropSendTest, EachKindGoesOutThroughItsShareCall) {
    offer({u"phone_1"_s});
    const QUrl file = QUrl::fromLocalFile(u"/home/me/report.pdf"_s);
    const QUrl page(u"https://example.org/a b"_s);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // One item of each kind in a single send: one report covers all four, and the calls must keep
    // the order of the list even though the image has to be written first.
    m_sender.send(QVariantList{file, page, u"hello\nthere"_s, image});
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(reports[0], (SentReport{true, 4, std::nullopt}));
    EXPECT_EQ(m_sender.lastFailure(), AirDropSender::Failure::none);
    ASSERT_EQ(m_daemon->shared.size(), 4);
    EXPECT_EQ(m_daemon->shared[0], std::make_tuple(u"phone_1"_s, u"shareUrl"_s, u"file:///home/me/report.pdf"_s));
    EXPECT_EQ(m_daemon->shared[1], std::make_tuple(u"phone_1"_s, u"shareUrl"_s, u"https://example.org/a%20b"_s));
    EXPECT_EQ(m_daemon->shared[2], std::make_tuple(u"phone_1"_s, u"shareText"_s, u"hello\nthere"_s));
    // The image went out as a private file in the cache, its pixels intact.
    const auto& [device, member, argument] = m_daemon->shared[3];
    EXPECT_EQ(member, u"shareUrl"_s);
    const QString written = QUrl(argument).toLocalFile();
    EXPECT_TRUE(written.startsWith(m_sender.imageFolder + u'/')) << written.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QImage(written).pixelColor(1, 1), QColor(Qt::red));

    // The next image send clears images older than a day; younger ones may still be fetched.
    QFile old(m_sender.imageFolder + u"/old.png"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("x");
    // The data is flushed before the time is set, since a later write on close would move the
    // modification time back to now. The time set is 25 hours ago, one hour past the limit.
    ASSERT_TRUE(old.flush());
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
    old.close();
    m_sender.send(QVariantList{image});
    // The first report is still in the list, so the second send is done when there are two.
    ASSERT_TRUE(reported(2));
    EXPECT_FALSE(QFile::exists(old.fileName()));
    EXPECT_TRUE(QFile::exists(written));
    reports.clear();

    // One file reports its name.
    m_sender.send(QList<QUrl>{file});
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(reports[0], (SentReport{true, 1, u"report.pdf"_s}));
}

TEST_F(AirDropSendTest, AnImageIsEncodedAndWrittenOffTheGuiThread) {
    offer({u"phone_1"_s});
    QImage image(2400, 1600, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Occupies as many threads as the images pool has, so no encoding can begin until release().
    testing::PoolStall stall(BackgroundPools::images().threads());
    m_sender.send(QVariantList{u"look"_s, image});
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    // The images pool is stuck: no file yet, and nothing went out.
    EXPECT_TRUE(QDir(m_sender.imageFolder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(reports.isEmpty());
    // The text needs no encoding, yet it waits too: nothing is shared until the image is ready.
    EXPECT_TRUE(m_daemon->shared.isEmpty());
    stall.release();
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(reports[0], (SentReport{true, 2, std::nullopt}));
    ASSERT_EQ(m_daemon->shared.size(), 2);
    EXPECT_EQ(std::get<1>(m_daemon->shared[0]), u"shareText"_s);
    EXPECT_EQ(QImage(QUrl(std::get<2>(m_daemon->shared[1])).toLocalFile()).pixelColor(5, 5), QColor(Qt::blue));
}

TEST_F(AirDropSendTest, ARefusingDeviceReportsNotSent) {
    offer({u"phone_1"_s});
    m_daemon->refusing = {u"phone_1"_s};
    m_sender.send(QList<QUrl>{QUrl(u"https://example.org/x"_s)});
    ASSERT_TRUE(reported(1));
    // The count is the number of items asked for, not the number delivered, so a refused send
    // still says 1.
    EXPECT_EQ(reports[0], (SentReport{false, 1, u"example.org"_s}));
    EXPECT_EQ(m_sender.lastFailure(), AirDropSender::Failure::failed);
}

TEST_F(AirDropSendTest, SeveralDevicesAreOfferedByNameAndClosingTheChoiceSaysNothing) {
    // Only phone_1 has a name here, so desk_2 must be offered under its id.
    offer({u"phone_1"_s, u"desk_2"_s, u"../../evil"_s}, {{u"phone_1"_s, u"Pixel"_s}});
    // An id that would leave the device's path is never taken.
    ASSERT_EQ(m_sender.devices().size(), 2);
    pick = u"desk_2"_s;
    m_sender.send(QVariantList{u"words"_s});
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(offered, (QList<NearbyDevice>{{u"phone_1"_s, u"Pixel"_s}, {u"desk_2"_s, u"desk_2"_s}}));
    ASSERT_EQ(m_daemon->shared.size(), 1);
    EXPECT_EQ(std::get<0>(m_daemon->shared[0]), u"desk_2"_s);

    pick.reset();
    m_sender.send(QVariantList{u"again"_s});
    // Nothing marks the end of a cancelled send, so a fixed number of rounds gives a wrong report
    // or call time to show up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(m_daemon->shared.size(), 1);

    // A chosen id outside the daemon's form reaches no path.
    m_sender.sendTo(u"a/b"_s, QVariantList{u"x"_s});
    // The slash would add a part to the object path, so the id is turned down inside the call and
    // reported without pumping events.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports[1].sent);
}

}  // namespace
}  // namespace quillmoor
