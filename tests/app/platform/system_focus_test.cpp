/*
 * Checks that SystemFocus::readOn gives the right do-not-disturb answer for different notification
 * servers. A table pairs the start options of a scripted server with a GNOME banner setting and
 * the expected answer. For each row the setting is written first, then a fresh server is started
 * on one shared private bus, and the state is read over a new connection. The GNOME settings
 * fixture must exist before the first GSettings call, because GLib picks its schema folder and
 * backend from the environment once.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/platform/system_focus.h"
#include "support/fake_bus_service.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

// The stand-in notification server beside the fake Secret Service in the tests' tools.
QString fakeServerScript() {
    return QFileInfo(QStringLiteral(QUILLMOOR_FAKE_SECRET_SERVICE)).dir().filePath(
        QStringLiteral("fake_notification_server.py"));
}

class FakeNotificationServer : public testing::FakeBusService {
public:
    FakeNotificationServer(const QString& busAddress, const QStringList& options)
        : FakeBusService(busAddress, fakeServerScript(), options) {}
};

// GNOME's notifications schema in a folder of its own, compiled, with settings kept in
// memory: the test's switch never touches the machine's.
class GnomeNotificationSettings {
public:
    // Each early return leaves m_ready false with the environment still untouched, so the
    // destructor then has nothing to restore.
    GnomeNotificationSettings() {
        QFile schema(m_dir.filePath(QStringLiteral("org.gnome.desktop.notifications.gschema.xml")));
        if (!schema.open(QIODevice::WriteOnly))
            return;
        schema.write("<schemalist><schema id=\"org.gnome.desktop.notifications\" "
                     "path=\"/org/gnome/desktop/notifications/\"><key name=\"show-banners\" type=\"b\">"
                     "<default>true</default></key></schema></schemalist>\n");
        // Closing flushes the buffered text, so the compiler started next reads the whole schema.
        schema.close();
        // The result is negative when the tool cannot be started or crashes, so an absent
        // glib-compile-schemas also ends here.
        if (QProcess::execute(QStringLiteral("glib-compile-schemas"), {m_dir.path()}) != 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // A saved empty value alone could not tell an unset variable from one set to nothing;
            // this flag lets the destructor unset the former and put back the latter.
            m_had[i] = qEnvironmentVariableIsSet(kNames[i]);
            m_saved[i] = qgetenv(kNames[i]);
        }
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(m_dir.path()));
        qputenv("GSETTINGS_BACKEND", "memory");
        m_ready = true;
    }
    ~GnomeNotificationSettings() {
        if (!m_ready)
            return;
        for (int i = 0; i < 2; ++i) {
            if (m_had[i])
                qputenv(kNames[i], m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    bool ready() const { return m_ready; }

    // What GNOME Shell's do-not-disturb switch writes.
    static void setShowBanners(bool show) {
        // GLib aborts the program when the schema is not found, so ready() must have been checked
        // before this is called.
        GSettings* settings = g_settings_new("org.gnome.desktop.notifications");
        g_settings_set_boolean(settings, "show-banners", show);
        g_object_unref(settings);
    }

private:
    static constexpr const char* kNames[2] = {"GSETTINGS_SCHEMA_DIR", "GSETTINGS_BACKEND"};
    // Deleted only after the destructor's body has run, so the environment stops naming the folder
    // before it goes.
    QTemporaryDir m_dir;
    bool m_ready = false;
    bool m_had[2] = {};
    QByteArray m_saved[2];
};

// Do-not-disturb is read where each desktop keeps it.
TEST(SystemFocus, ReadsDoNotDisturbWhereTheDesktopKeepsIt) {
    GnomeNotificationSettings gnome;
    ASSERT_TRUE(gnome.ready()) << "GNOME's notification schema could not be compiled";
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    const struct {
        const char* what;
        QStringList server;
        // Empty where the GNOME setting is not what the row is about; the loop then writes true.
        std::optional<bool> showBanners;
        bool focus;
    } cases[] = {
        {"KDE Plasma: the server's Inhibited, on",
         {QStringLiteral("--name"), QStringLiteral("Plasma"), QStringLiteral("--vendor"), QStringLiteral("KDE"),
          QStringLiteral("--inhibited"), QStringLiteral("true")},
         {},
         true},
        {"KDE Plasma: the server's Inhibited, off",
         {QStringLiteral("--name"), QStringLiteral("Plasma"), QStringLiteral("--vendor"), QStringLiteral("KDE"),
          QStringLiteral("--inhibited"), QStringLiteral("false")},
         {},
         false},
        {"GNOME Shell: banners off",
         {QStringLiteral("--name"), QStringLiteral("gnome-shell"), QStringLiteral("--vendor"), QStringLiteral("GNOME")},
         false,
         true},
        {"GNOME Shell: banners on",
         {QStringLiteral("--name"), QStringLiteral("gnome-shell"), QStringLiteral("--vendor"), QStringLiteral("GNOME")},
         true,
         false},
        {"Xfce: xfce4-notifyd's switch on",
         {QStringLiteral("--name"), QStringLiteral("Xfce Notify Daemon"), QStringLiteral("--vendor"),
          QStringLiteral("Xfce"), QStringLiteral("--xfconf-dnd"), QStringLiteral("true")},
         {},
         true},
        {"Xfce: xfce4-notifyd's switch off",
         {QStringLiteral("--name"), QStringLiteral("Xfce Notify Daemon"), QStringLiteral("--vendor"),
          QStringLiteral("Xfce"), QStringLiteral("--xfconf-dnd"), QStringLiteral("false")},
         {},
         false},
        // GNOME's setting belongs to GNOME Shell's banners: another server does not follow it.
        {"another server, GNOME's banners off", {QStringLiteral("--name"), QStringLiteral("dunst")}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written for each row, since the value outlives the GSettings object and would carry
        // over. The first Xfce row has no value, so banners are turned on and its expected true
        // can come only from the server's own switch.
        GnomeNotificationSettings::setShowBanners(c.showBanners.value_or(true));
        FakeNotificationServer server(bus.address(), c.server);
        ASSERT_TRUE(server.ready());
        EXPECT_EQ(SystemFocus::readOn(bus.connect()), c.focus);
    }
    // The last row left banners off; they go back on before the read without a server.
    GnomeNotificationSettings::setShowBanners(true);
    // No notification server at all.
    EXPECT_FALSE(SystemFocus::readOn(bus.connect()));
}

}  // namespace
}  // namespace quillmoor
