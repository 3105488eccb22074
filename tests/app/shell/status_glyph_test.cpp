#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <QtSvg/QSvgRenderer>

#include "app/shell/status_glyph.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

// The bounds, in points, of the covered pixels of `image` in the rows from `top` down.
QRectF coveredBelow(const QImage& image, double top, double scale) {
    int left = image.width(), right = -1, first = image.height(), last = -1;
    for (int y = int(top * scale); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() < 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            first = std::min(first, y);
            last = std::max(last, y);
        }
    }
    if (right < 0)
        return {};
    return QRectF(left / scale, first / scale, (right + 1 - left) / scale, (last + 1 - first) / scale);
}

TEST(StatusGlyph, TheGlyphIsAMaskAndItsPillSitsWhereItShouldAtBothScales) {
    const QIcon icon = StatusGlyph::icon();
    EXPECT_TRUE(icon.isMask());
    const QString gallery = QString::fromUtf8(QUILLMOOR_GALLERY_DIR);
    QDir().mkpath(gallery);
    QImage previous;
    for (const double scale : {1.0, 2.0}) {
        const QImage image = icon.pixmap(QSize(18, 18), scale).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(18, 18) * scale);
        // Saved as a light menu bar would tint it, for looking at.
        QImage shown(image.size(), QImage::Format_ARGB32);
        shown.setDevicePixelRatio(scale);
        shown.fill(Qt::white);
        {
            QPainter painter(&shown);
            painter.drawImage(0, 0, StatusGlyph::icon(Qt::black).pixmap(QSize(18, 18), scale).toImage());
        }
        EXPECT_TRUE(shown.save(QDir(gallery).filePath(QStringLiteral("status-glyph@%1x.png").arg(scale)), "PNG"));

        // Below y 12 only the pill is drawn: x 3.5 to 14.5, y 12 to 15.4.
        const QRectF pill = coveredBelow(image, 12, scale);
        const double pixel = 1 / scale;
        EXPECT_NEAR(pill.left(), 3.5, pixel) << scale;
        EXPECT_NEAR(pill.right(), 14.5, pixel) << scale;
        EXPECT_NEAR(pill.top(), 12, pixel) << scale;
        EXPECT_NEAR(pill.bottom(), 15.4, pixel) << scale;

        // The same drawing at both scales, apart from resolution.
        if (!previous.isNull()) {
            const QImage down = image.scaled(previous.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int differing = 0;
            for (int y = 0; y < down.height(); ++y) {
                for (int x = 0; x < down.width(); ++x)
                    differing += std::abs(down.pixelColor(x, y).alpha() - previous.pixelColor(x, y).alpha()) > 96;
            }
            EXPECT_LE(differing, 6);
        }
        previous = image;
    }
}

// A tray that reads icon names gets the glyph as a symbolic icon of the user's theme, so
// it can recolour it for a light tray; the drawn white mask stays for X11 trays and as the
// fallback when the theme cannot find the icon.
TEST(StatusGlyph, TheTrayIconIsASymbolicThemeIconWhereTheHostCanRecolourIt) {
    quillmoor::testing::TempHome home;
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths(
        {home.path() + QStringLiteral("/.local/share/icons"), QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    const QIcon x11 = StatusGlyph::trayIcon(false);
    EXPECT_TRUE(x11.name().isEmpty());
    EXPECT_TRUE(x11.isMask());
    EXPECT_FALSE(QFileInfo::exists(StatusGlyph::themeIconPath()));

    const QIcon named = StatusGlyph::trayIcon(true);
    EXPECT_EQ(named.name(), QString::fromLatin1(StatusGlyph::kIconName));
    EXPECT_TRUE(named.name().endsWith(QStringLiteral("-symbolic")));
    EXPECT_TRUE(StatusGlyph::themeIconPath().startsWith(home.path()));
    const QFile::Permissions others = QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ((QFileInfo(StatusGlyph::themeIconPath()).permissions() & others).toInt(), 0);

    // The SVG draws the same glyph as the pixmaps.
    QSvgRenderer svg(StatusGlyph::symbolicSvg());
    ASSERT_TRUE(svg.isValid());
    QImage fromSvg(36, 36, QImage::Format_ARGB32_Premultiplied);
    fromSvg.fill(Qt::transparent);
    {
        QPainter painter(&fromSvg);
        svg.render(&painter);
    }
    const QImage drawn = StatusGlyph::icon().pixmap(QSize(18, 18), 2).toImage().convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    int covered = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            covered += qAlpha(fromSvg.pixel(x, y)) > 128;
            differing += std::abs(qAlpha(fromSvg.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 96;
        }
    EXPECT_GT(covered, 150);
    {
        // Looked at: the unrecoloured symbolic icon on a light and on a dark tray.
        QImage trays(144, 72, QImage::Format_ARGB32);
        trays.fill(QColor(0xef, 0xf0, 0xf1));
        QPainter painter(&trays);
        painter.fillRect(QRect(72, 0, 72, 72), QColor(0x20, 0x22, 0x24));
        svg.render(&painter, QRectF(18, 18, 36, 36));
        svg.render(&painter, QRectF(90, 18, 36, 36));
        painter.end();
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        const QDir gallery(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        trays.save(gallery.filePath(QStringLiteral("status-glyph-symbolic.png")));
    }
    EXPECT_LE(differing, 6);
    // Unrecoloured it is a mid grey, seen on light and dark trays alike.
    EXPECT_TRUE(StatusGlyph::symbolicSvg().contains("ColorScheme-Text"));

    // A second launch leaves the written icon as it is.
    const QDateTime written = QFileInfo(StatusGlyph::themeIconPath()).lastModified();
    EXPECT_TRUE(StatusGlyph::installThemeIcon());
    EXPECT_EQ(QFileInfo(StatusGlyph::themeIconPath()).lastModified(), written);

    // Without the icon in any theme the host still gets the mask.
    QIcon::setThemeSearchPaths({home.path() + QStringLiteral("/nowhere")});
    const QIcon missing = StatusGlyph::trayIcon(true);
    EXPECT_TRUE(missing.name().isEmpty());
    EXPECT_TRUE(missing.isMask());

    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

// The icon goes into the user's own data folder, in owner-only folders it makes. A stale
// or readable-by-others copy is replaced; a link or a FIFO at its name is not ours, so it
// is left as it stands, never followed or waited on, and the tray keeps the built-in mask.
TEST(StatusGlyph, TheThemeIconReplacesWhatStandsAtItsNameWithoutFollowingIt) {
    quillmoor::testing::TempHome home;
    const QString dataHome = home.path() + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString file = StatusGlyph::themeIconPath();
    ASSERT_EQ(file, dataHome + QStringLiteral("/icons/hicolor/scalable/apps/quillmoor-status-symbolic.svg"));
    const QByteArray wanted = StatusGlyph::symbolicSvg();
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // Reads only regular files: opening a FIFO for reading would wait for a writer.
    const auto contents = [](const QString& path) {
        QFile read(path);
        if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || !read.open(QIODevice::ReadOnly))
            return QByteArray("<not a readable file>");
        return read.readAll();
    };

    ASSERT_TRUE(StatusGlyph::installThemeIcon());
    EXPECT_EQ(contents(file), wanted);
    EXPECT_EQ(mode(file), 0600);
    for (const char* folder : {"", "/icons", "/icons/hicolor", "/icons/hicolor/scalable", "/icons/hicolor/scalable/apps"})
        EXPECT_EQ(mode(dataHome + QLatin1StringView(folder)), 0700) << folder;

    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.svg");
    const QByteArray theirs("<svg>someone else's</svg>");
    struct Case {
        const char* name;
        bool replaced;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to another file", false,
         [&] {
             QFile other(elsewhere);
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write(theirs);
             other.close();
             ASSERT_TRUE(QFile::link(elsewhere, file));
         }},
        {"a link to nowhere", false, [&] { ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/missing"), file)); }},
        {"a FIFO", false, [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
        {"an older icon", true,
         [&] {
             QFile old(file);
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write(QByteArray(wanted).replace("bebebe", "ffffff"));
         }},
        {"the icon readable by others", true,
         [&] {
             QFile open(file);
             ASSERT_TRUE(open.open(QIODevice::WriteOnly));
             open.write(wanted);
             open.close();
             ::chmod(QFile::encodeName(file).constData(), 0644);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::remove(file) || !QFileInfo(file).isSymLink());
        c.make();
        struct stat before {};
        ::lstat(QFile::encodeName(file).constData(), &before);
        EXPECT_EQ(StatusGlyph::installThemeIcon(), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(contents(file), wanted);
            EXPECT_EQ(mode(file), 0600);
        } else {
            struct stat after {};
            ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        }
    }
    EXPECT_EQ(contents(elsewhere), theirs);
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{QFileInfo(file).fileName()});
}

}  // namespace
