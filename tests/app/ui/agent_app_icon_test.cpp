/*
 * Checks how an agent's app icon is found through the desktop's own files: from a URL scheme's
 * handler or the agent's identifier to a desktop entry, and from its Icon key to a picture. The
 * tests write entries, MIME lists and one-colour pictures below a temporary home, so the colour
 * that comes back tells which entry was chosen. Environment variables and the icon cache belong to
 * the whole process, so the fixture redirects and clears them before each test and puts the
 * variables back afterwards.
 */
#include <gtest/gtest.h>

#include <iterator>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/ui/agent_app_icon.h"
#include "core/sessions/agent.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// A home with its own system data and configuration folders and no desktop named.
class AgentAppIconTest : public ::testing::Test {
protected:
    // Each variable is saved before the first one is overwritten. m_had is needed beside m_saved
    // because qgetenv gives an empty array both for an unset variable and for an empty one. The
    // cache is cleared last, so a result found under the previous folders can't answer for the new
    // ones.
    void SetUp() override {
        for (const char* name : kVariables) {
            m_saved << qgetenv(name);
            m_had << qEnvironmentVariableIsSet(name);
        }
        m_system = m_home.path() + u"/system"_s;
        qputenv("XDG_DATA_DIRS", (m_system + u"/share"_s).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (m_system + u"/xdg"_s).toUtf8());
        // With a desktop named, lists such as kde-mimeapps.list would come before the plain one
        // and change which handler wins.
        qunsetenv("XDG_CURRENT_DESKTOP");
        AgentAppIcon::clearCacheForTesting();
    }
    void TearDown() override {
        // SetUp filled both lists in the order of kVariables, so index i means the same variable
        // in all three. A variable that was unset is removed again, not left behind empty.
        for (qsizetype i = 0; i < std::ssize(kVariables); ++i) {
            if (m_had[i])
                qputenv(kVariables[i], m_saved[i]);
            else
                qunsetenv(kVariables[i]);
        }
        AgentAppIcon::clearCacheForTesting();
    }

    // Makes the parent folders first, since opening a file doesn't create them, and replaces what
    // an earlier call wrote. The bytes are on disk when it returns because QFile closes in its
    // destructor. A failed ASSERT leaves this helper but not the test that called it.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A 32-pixel square icon of one colour; returns its path.
    QString icon(const QString& name, QColor color) {
        const QString path = m_home.path() + u"/icons/"_s + name + u".png"_s;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(color);
        // An EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString userApps() const { return m_home.path() + u"/.local/share/applications/"_s; }
    QString systemApps() const { return m_system + u"/share/applications/"_s; }
    // The extra lines land in the same [Desktop Entry] group, after Icon, and have to bring their
    // own newline, as "Hidden=true\n" does.
    void entry(const QString& file, const QString& iconPath, const QByteArray& extra = {}) {
        write(file, "[Desktop Entry]\nType=Application\nName=App\nIcon=" + iconPath.toUtf8() + "\n" + extra);
    }
    // Reads a pixel from the middle of the icon, away from its edges. No icon gives an invalid
    // colour, which equals none of the named ones, so a missing icon fails the comparison instead
    // of dereferencing an empty optional.
    static QColor colour(const std::optional<QIcon>& icon) {
        return icon ? icon->pixmap(QSize(16, 16)).toImage().pixelColor(8, 8) : QColor();
    }

    static constexpr const char* kVariables[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
    testing::TempHome m_home;
    QString m_system;
    QList<QByteArray> m_saved;
    QList<bool> m_had;
};

TEST_F(AgentAppIconTest, SchemesAndIdentifiers) {
    EXPECT_EQ(AgentAppIcon::schemeURL(Agent::codex), u"codex://"_s);
    EXPECT_EQ(AgentAppIcon::schemeURL(Agent::claude), u"claude://"_s);
    EXPECT_EQ(AgentAppIcon::schemeURL(Agent::opencode), u"opencode://"_s);
    EXPECT_EQ(AgentAppIcon::bundleIdentifier(Agent::codex), u"com.openai.codex"_s);
    EXPECT_EQ(AgentAppIcon::bundleIdentifier(Agent::claude), u"com.anthropic.claudefordesktop"_s);
    EXPECT_EQ(AgentAppIcon::bundleIdentifier(Agent::opencode), u"ai.opencode.desktop"_s);
}

TEST_F(AgentAppIconTest, AMissingAppIsLookedUpOnceAndItsEntryFoundByIdentifier) {
    EXPECT_FALSE(AgentAppIcon::image(Agent::claude).has_value());
    entry(systemApps() + u"com.anthropic.claudefordesktop.desktop"_s, icon(u"claude"_s, Qt::red));
    // The miss is remembered for the life of the process.
    EXPECT_FALSE(AgentAppIcon::image(Agent::claude).has_value());
    // Without this the miss from the first call would still answer, although the entry now exists.
    AgentAppIcon::clearCacheForTesting();
    EXPECT_EQ(colour(AgentAppIcon::image(Agent::claude)), QColor(Qt::red));
    // And so is a hit, even after the app is gone.
    QFile::remove(systemApps() + u"com.anthropic.claudefordesktop.desktop"_s);
    EXPECT_EQ(colour(AgentAppIcon::image(Agent::claude)), QColor(Qt::red));
}

TEST_F(AgentAppIconTest, TheSchemesHandlerWinsOverTheAgentsOwnApp) {
    // Both apps are installed, and the agent's own is even listed as an added association for the
    // scheme. Blue can therefore come only from the default handler.
    entry(systemApps() + u"com.openai.codex.desktop"_s, icon(u"own"_s, Qt::red));
    entry(userApps() + u"other-editor.desktop"_s, icon(u"other"_s, Qt::blue));
    write(m_home.path() + u"/.config/mimeapps.list"_s,
          "[Added Associations]\nx-scheme-handler/codex=com.openai.codex.desktop;\n"
          "[Default Applications]\nx-scheme-handler/codex=other-editor.desktop\n");
    EXPECT_EQ(colour(AgentAppIcon::lookup(Agent::codex)), QColor(Qt::blue));
}

TEST_F(AgentAppIconTest, TheHandlerIsResolvedAsTheDesktopDoes) {
    // These four entries stay in place for all the cases below; what varies is the lists and the
    // desktop's name. The file gone.desktop exists on disk, so its case shows that Hidden=true
    // alone rules an entry out.
    entry(systemApps() + u"first.desktop"_s, icon(u"first"_s, Qt::red));
    entry(systemApps() + u"second.desktop"_s, icon(u"second"_s, Qt::green));
    entry(systemApps() + u"vendor/third.desktop"_s, icon(u"third"_s, Qt::blue));
    entry(userApps() + u"gone.desktop"_s, icon(u"gone"_s, Qt::yellow), "Hidden=true\n");
    const QString user = m_home.path() + u"/.config/"_s;
    const QString system = m_system + u"/xdg/"_s;
    const QString dataList = systemApps() + u"mimeapps.list"_s;
    // Each case is a set of list files and the handler they should lead to. With
    // "missing.desktop;second.desktop;" the first id has no entry, so the second is taken. Where
    // the user's list removes first.desktop, the system's "first.desktop;second.desktop" is left
    // with second.desktop. The key for opencodex begins with opencode, so a match by prefix would
    // wrongly find first.desktop.
    const struct {
        const char* name;
        QList<std::pair<QString, QByteArray>> files;
        QByteArray desktop;
        QString expected;  // the entry's file name, empty for none
    } cases[] = {
        {"a default that is not installed falls through to the next",
         {{user + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=missing.desktop;second.desktop;\n"}},
         {},
         u"second.desktop"_s},
        {"the user's list before the system's",
         {{user + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=first.desktop\n"},
          {system + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=second.desktop\n"}},
         {},
         u"first.desktop"_s},
        {"the desktop's own list first",
         {{user + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=first.desktop\n"},
          {user + u"kde-mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=second.desktop\n"}},
         "KDE",
         u"second.desktop"_s},
        {"a vendor folder stands for a dash",
         {{dataList, "[Default Applications]\nx-scheme-handler/opencode=vendor-third.desktop\n"}},
         {},
         u"third.desktop"_s},
        {"a hidden entry is not installed",
         {{user + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencode=gone.desktop\n"}},
         {},
         {}},
        {"an added association that a more important list removed does not count",
         {{user + u"mimeapps.list"_s, "[Removed Associations]\nx-scheme-handler/opencode=first.desktop\n"},
          {system + u"mimeapps.list"_s, "[Added Associations]\nx-scheme-handler/opencode=first.desktop;second.desktop\n"}},
         {},
         u"second.desktop"_s},
        {"the desktop database when no list names one",
         {{systemApps() + u"mimeinfo.cache"_s, "[MIME Cache]\nx-scheme-handler/opencode=first.desktop;\n"}},
         {},
         u"first.desktop"_s},
        {"ids never lead out of the applications folder",
         {{user + u"mimeapps.list"_s,
           "[Default Applications]\nx-scheme-handler/opencode=../applications/first.desktop;/etc/first.desktop\n"}},
         {},
         {}},
        {"another scheme's default is not this one's",
         {{user + u"mimeapps.list"_s, "[Default Applications]\nx-scheme-handler/opencodex=first.desktop\n"}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, bytes] : c.files)
            write(path, bytes);
        // Set or unset for each case, or the KDE of one case would carry over to those after it.
        if (c.desktop.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        const QString found = AgentAppIcon::schemeHandlerEntry(u"opencode"_s);
        // No handler gives an empty file name, which matches an empty expectation. Only the last
        // part of the path is compared, so the id vendor-third.desktop, found at
        // vendor/third.desktop, shows up as third.desktop.
        EXPECT_EQ(QFileInfo(found).fileName(), c.expected);
        // A list left behind would take part in the next case's order of precedence.
        for (const auto& [path, bytes] : c.files)
            QFile::remove(path);
    }
}

TEST_F(AgentAppIconTest, TheIconIsAFileOrANameOfTheIconFolders) {
    entry(userApps() + u"absolute.desktop"_s, icon(u"absolute"_s, Qt::red));
    EXPECT_EQ(colour(AgentAppIcon::entryIcon(userApps() + u"absolute.desktop"_s)), QColor(Qt::red));
    // A bare name that no theme has is found among the pixmaps.
    const QString named = icon(u"quillmoor-test-agent"_s, Qt::green);
    // QFile::copy doesn't create folders, so the pixmaps folder has to exist first.
    QDir().mkpath(m_system + u"/share/pixmaps"_s);
    ASSERT_TRUE(QFile::copy(named, m_system + u"/share/pixmaps/quillmoor-test-agent.png"_s));
    entry(userApps() + u"named.desktop"_s, u"quillmoor-test-agent"_s);
    EXPECT_EQ(colour(AgentAppIcon::entryIcon(userApps() + u"named.desktop"_s)), QColor(Qt::green));
    // The same pixmap named with its suffix has to be found too, not looked for as ".png.png".
    entry(userApps() + u"suffixed.desktop"_s, u"quillmoor-test-agent.png"_s);
    EXPECT_EQ(colour(AgentAppIcon::entryIcon(userApps() + u"suffixed.desktop"_s)), QColor(Qt::green));
    // No icon, a missing file or an icon that does not decode gives no image.
    write(userApps() + u"none.desktop"_s, "[Desktop Entry]\nName=None\n");
    entry(userApps() + u"missing.desktop"_s, m_home.path() + u"/nothing.png"_s);
    write(m_home.path() + u"/broken.png"_s, "not a picture");
    entry(userApps() + u"broken.desktop"_s, m_home.path() + u"/broken.png"_s);
    // This file does exist, as icons/absolute.png below the home folder, so the case shows that a
    // relative path isn't resolved against the home.
    entry(userApps() + u"relative.desktop"_s, u"icons/absolute.png"_s);
    for (const char* name : {"none", "missing", "broken", "relative"})
        EXPECT_FALSE(AgentAppIcon::entryIcon(userApps() + QLatin1StringView(name) + u".desktop"_s).has_value())
            << name;
}

}  // namespace
}  // namespace quillmoor
