#include "app/shell/status_glyph.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "app/platform/shell_logging.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor::StatusGlyph {

QPainterPath path() {
    // The base: a rounded bar.
    QPainterPath bar;
    bar.addRoundedRect(QRectF(2.5, 11, 11, 3.4), 1.7, 1.7);
    // The quill above it.
    QPainterPath quill;
    quill.moveTo(4.6, 10.4);
    quill.cubicTo(4.6, 8.4, 6.2, 7, 8.1, 7);
    quill.cubicTo(8.7, 5.7, 9.7, 5, 10.9, 5);
    quill.cubicTo(12.2, 5, 13, 5.9, 13, 6.9);
    quill.lineTo(14.5, 7.4);
    quill.lineTo(13, 7.9);
    quill.cubicTo(12.8, 10.2, 11, 12, 8.7, 12);
    quill.lineTo(5.6, 12);
    quill.lineTo(4, 13);
    quill.lineTo(4.6, 11.5);
    quill.closeSubpath();
    QPainterPath glyph = bar.translated(1, 1);
    glyph.addPath(quill.translated(1, 1 - 3.6));
    return glyph;
}

void draw(QPainter& painter, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path());
    painter.restore();
}

QIcon icon(const QColor& colour) {
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter, colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    result.setIsMask(true);
    return result;
}

QByteArray symbolicSvg() {
    const QPainterPath glyph = path();
    QByteArray data;
    const auto number = [](double value) { return QByteArray::number(value, 'f', 3); };
    for (int i = 0; i < glyph.elementCount(); ++i) {
        const QPainterPath::Element e = glyph.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            data += (data.isEmpty() ? "M" : "Z M") + number(e.x) + ' ' + number(e.y);
            break;
        case QPainterPath::LineToElement:
            data += " L" + number(e.x) + ' ' + number(e.y);
            break;
        case QPainterPath::CurveToElement:
            data += " C" + number(e.x) + ' ' + number(e.y);
            break;
        case QPainterPath::CurveToDataElement:
            data += ' ' + number(e.x) + ' ' + number(e.y);
            break;
        }
    }
    data += " Z";
    // The colour-scheme class is how KDE hosts recolour a symbolic icon; other hosts
    // replace the fill. Unrecoloured, the mid grey still shows on light and dark trays.
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"18\" "
                             "viewBox=\"0 0 18 18\">\n"
                             "<style type=\"text/css\" id=\"current-color-scheme\">"
                             ".ColorScheme-Text { color:#bebebe; }</style>\n"
                             "<path class=\"ColorScheme-Text\" fill=\"currentColor\" d=\"") +
           data + "\"/>\n</svg>\n";
}

QString themeIconPath() {
    return paths::xdgDataHome() + QStringLiteral("/icons/hicolor/scalable/apps/") + QLatin1StringView(kIconName) +
           QStringLiteral(".svg");
}

namespace {

// True when `path` is a regular file holding exactly `wanted`. Opened without following a
// link and without waiting on a FIFO; only as many bytes as wanted are read.
bool holds(const QByteArray& path, const QByteArray& wanted) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                (info.st_mode & 077) == 0 && info.st_size == wanted.size();
    QByteArray bytes(wanted.size(), Qt::Uninitialized);
    qsizetype done = 0;
    while (same && done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        same = got > 0;
        done += got > 0 ? got : 0;
    }
    ::close(fd);
    return same && bytes == wanted;
}

// Creates the missing folders of `path` owner-only, as the XDG base directories want;
// folders that exist are left as the user has them.
bool makeFolders(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QByteArray part = QFile::encodeName(slash < 0 ? clean : clean.left(slash));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
        from = slash + 1;
    }
    struct stat info {};
    return ::stat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool installThemeIcon() {
    const QString file = themeIconPath();
    const QByteArray wanted = symbolicSvg();
    // What stands there already is kept when it is our own private copy of this icon and
    // replaced when it is another file; a link or a FIFO is not ours, so it is left, never
    // followed or read from, and the tray keeps the built-in mask.
    if (holds(QFile::encodeName(file), wanted))
        return true;
    if (makeFolders(QFileInfo(file).absolutePath()) && PrivateFiles::write(wanted, file))
        return true;
    qCWarning(lcApp, "Could not write the tray icon %s", qUtf8Printable(file));
    return false;
}

QIcon trayIcon(bool hostRecoloursNamedIcons) {
    if (!hostRecoloursNamedIcons || !installThemeIcon())
        return icon();
    return QIcon::fromTheme(QLatin1StringView(kIconName), icon());
}

}  // namespace quillmoor::StatusGlyph
