/*
 * Checks how SupportCenter::systemVersion picks a system name from a release path and a fallback
 * path. The test builds a link, a FIFO and an oversize file in a temporary directory, then runs a
 * table of path pairs through the call. When neither path yields a usable name, the expected text
 * is plain "Linux".
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "app/settings_pages/support_center.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Debian, Ubuntu and Fedora ship /etc/os-release as a link into /usr/lib: the report must
// still name the system, and fall back to /usr/lib/os-release as os-release(5) says.
TEST(SupportCenterSystem, TheReportNamesTheSystemFromALinkedOrFallbackOsRelease) {
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"lib-os-release"_s);
    write(lib, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    const QString linked = dir.filePath(u"etc-os-release"_s);
    ASSERT_TRUE(QFile::link(lib, linked));
    const QString fifo = dir.filePath(u"fifo"_s);
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(u"huge"_s);
    // The name comes first and the padding after it, so a reader that took just the first bytes
    // would show "Huge" and fail.
    write(huge, "PRETTY_NAME=\"Huge\"\n" + QByteArray(64 * 1024, 'x'));
    const QString missing = dir.filePath(u"missing"_s);
    struct Case {
        const char* name;
        QString release;
        QString fallback;
        QString shown;
    };
    for (const Case& c : QList<Case>{
             {"a link", linked, missing, u"Debian GNU/Linux 12 (bookworm)"_s},
             {"missing, then the fallback", missing, lib, u"Debian GNU/Linux 12 (bookworm)"_s},
             {"a FIFO is never waited on", fifo, missing, u"Linux"_s},
             {"an oversize file", huge, missing, u"Linux"_s},
         }) {
        const QString version = SupportCenter::systemVersion(c.release, c.fallback);
        // Only the text up to " (" is compared; the rest is left open.
        EXPECT_TRUE(version.startsWith(c.shown + u" ("_s)) << c.name << ": " << version.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor
