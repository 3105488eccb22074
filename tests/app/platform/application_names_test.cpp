/*
 * Checks how a window's instance and class become an application name, with desktop entries
 * written into two temporary folders. The entries are written first, then a table of windows is
 * looked up against both folders, the user's ahead of the system's. The cases cover a match by
 * file name, by StartupWMClass, a hidden entry and windows that have no entry.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "app/platform/application_names.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(ApplicationNames, TheDesktopEntryNamesTheWindowClass) {
    QTemporaryDir user;
    QTemporaryDir system;
    const auto entry = [](const QTemporaryDir& dir, const QString& file, const QByteArray& body) {
        QFile out(dir.filePath(file));
        // A failed assertion leaves only this lambda, not the test. The file is closed, and so
        // flushed, when it goes out of scope.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nType=Application\n" + body);
    };
    entry(system, u"org.gnome.gedit.desktop"_s, "Name=Text Editor\n");
    entry(system, u"firefox-esr.desktop"_s, "Name=Firefox ESR\nStartupWMClass=Navigator\n");
    entry(system, u"org.gnome.Terminal.desktop"_s, "Name=Terminal\nStartupWMClass=Gnome-terminal\n");
    // NoDisplay=true is what matters here: the window of class Hidden must not be called Hidden
    // Tool.
    entry(system, u"hidden.desktop"_s, "Name=Hidden Tool\nNoDisplay=true\n");
    // The user's own entry comes first.
    entry(user, u"org.gnome.Terminal.desktop"_s, "Name=GNOME Terminal\nStartupWMClass=Gnome-terminal\n");
    // The order is the precedence: both folders claim Gnome-terminal, and the first one makes the
    // answer GNOME Terminal, not Terminal.
    const QStringList folders{user.path(), system.path()};

    const struct {
        QString instance;
        QString className;
        QString name;
    } cases[] = {
        {u"gedit"_s, u"org.gnome.gedit"_s, u"Text Editor"_s},  // by file name
        {u"Navigator"_s, u"firefox-esr"_s, u"Firefox ESR"_s},   // by StartupWMClass before file name
        {u"gnome-terminal-server"_s, u"Gnome-terminal"_s, u"GNOME Terminal"_s},
        {u"hidden"_s, u"Hidden"_s, u"Hidden"_s},  // a hidden entry names nothing
        {u"xterm"_s, u"XTerm"_s, u"XTerm"_s},     // no entry: the class
        {u"only-instance"_s, QString(), u"only-instance"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationNames::displayName(c.instance, c.className, folders), c.name)
            << c.className.toStdString();
}

}  // namespace
}  // namespace quillmoor
