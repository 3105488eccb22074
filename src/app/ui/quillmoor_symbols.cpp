#include "app/ui/quillmoor_symbols.h"

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>

namespace quillmoor::QuillmoorSymbols {

namespace {

Q_LOGGING_CATEGORY(lcDesign, "app.quillmoor.Design")

struct Entry {
    const char* symbol;
    const char* icon;  // nullptr: painted here
};

// clang-format off
constexpr Entry kTable[] = {
    {"mic.slash.fill", "mic-off"},
    {"record.circle", "media-record"},
    {"record.circle.fill", "media-record"},
    {"desktopcomputer", "computer"},
    {"circle.slash", "dialog-cancel"},
    {"magnifyingglass", "edit-find"},
    {"pin", "window-pin"},
    {"pin.fill", "window-pin"},
    {"chevron.up", "go-up"},
    {"xmark", "edit-delete-remove"},
    {"stop.fill", "media-playback-stop"},
    {"play.fill", "media-playback-start"},
    {"pause.fill", "media-playback-pause"},
    {"checkmark", "checkmark"},
    {"bell", "notifications"},
    {"bell.badge", "notifications"},
    {"eye.slash", "view-hidden"},
    {"timer", "chronometer"},
    {"music.note", "music-note-16th"},
    {"dot.radiowaves.up.forward", "network-wireless-hotspot"},
    {"tray", "mail-folder-inbox"},
    {"tray.and.arrow.down", "document-import"},
    {"checklist", "view-task"},
    {"waveform", "view-media-visualization"},
    {"speaker.wave.2", "audio-volume-high"},
    {"speaker.slash.fill", "audio-volume-muted"},
    {"speaker.wave.1.fill", "audio-volume-low"},
    {"speaker.wave.2.fill", "audio-volume-medium"},
    {"speaker.wave.3.fill", "audio-volume-high"},
    {"airpodspro", "audio-headphones"},
    {"doc.on.clipboard", "edit-paste"},
    {"shippingbox", "package"},
    {"note.text", "note"},
    {"text.line.first.and.arrowtriangle.forward", "format-text-direction-ltr"},
    {"cloud.sun", "cloudstatus"},
    {"airplane", "network-flightmode-on"},
    {"airplane.circle", "network-flightmode-on"},
    {"mappin.and.ellipse", "mark-location"},
    {"antenna.radiowaves.left.and.right.slash", "network-wireless-disconnected"},
    {"clock.arrow.circlepath", "view-history"},
    {"circle.grid.3x3", "view-grid"},
    {"calendar", "view-calendar"},
    {"video", "camera-video"},
    {"square.and.arrow.down", "document-save"},
    {"folder", "folder"},
    {"folder.fill", "folder"},
    {"curlybraces", "code-context"},
    {"server.rack", "network-server"},
    {"key", "dialog-password"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.octagon.fill", "dialog-error"},
    {"sun.max", "brightness-high"},
    {"chart.line.uptrend.xyaxis", "office-chart-line"},
    {"doc.on.doc", "edit-copy"},
    {"square.and.arrow.up", "document-share"},
    {"mic", "mic-on"},
    {"mic.fill", "mic-on"},
    {"mic.slash", "mic-off"},
    {"keyboard", "input-keyboard"},
    {"checkmark.circle", "dialog-ok-apply"},
    {"circle", nullptr},
    {"checkmark.circle.fill", nullptr},
    {"plus.circle", nullptr},
    {"square.split.2x2", "view-split-left-right"},
    {"arrow.turn.down.right", "mail-forward"},
    {"lock.open", "object-unlocked"},
    {"phone.down", "call-stop"},
    {"ellipsis", nullptr},
    {"clock", "clock"},
    {"gearshape", "configure"},
    {"square.grid.2x2", "view-grid"},
    {"bolt", "system-run"},
    {"slider.horizontal.3", "adjustlevels"},
    {"antenna.radiowaves.left.and.right", "network-wireless"},
    {"terminal", "dialog-scripts"},
    {"hand.raised", "hand"},
    // Settings cards: the network heading and the actions' move-down arrow.
    {"network", "network-wired"},
    {"chevron.down", "go-down"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"bubble.left", "dialog-messages"},
    {"gauge.with.dots.needle.67percent", "speedometer"},
    {"bolt.fill", nullptr},
    {"square", nullptr},
    {"checkmark.square.fill", nullptr},
    {"diamond.fill", nullptr},
    {"hourglass", nullptr},
    {"wrench.and.screwdriver", "tools"},
    {"power", "system-shutdown"},
    {"arrow.up.right", nullptr},
    {"testtube.2", nullptr},
    {"moon.stars", nullptr},
    {"cup.and.saucer", nullptr},
    // Notices of the modules, the devices and the clipboard and shelf kinds.
    {"battery.0percent", "battery-000"},
    {"battery.25percent", "battery-020"},
    {"moon.zzz", "system-suspend"},
    {"arrow.uturn.backward", "edit-undo"},
    {"xmark.circle", "window-close"},
    {"headphones", "audio-headphones"},
    {"airpods", "audio-headphones"},
    {"airpodsmax", "audio-headphones"},
    {"hifispeaker", "audio-speakers-symbolic"},
    {"airplayaudio", "audio-speakers-symbolic"},
    {"laptopcomputer", "computer-laptop"},
    {"display", "monitor"},
    {"doc", "document-single"},
    {"photo", "insert-image"},
    {"link", "link"},
    {"envelope", "mail-message"},
    {"paintpalette", "palette-symbolic"},
    {"text.alignleft", "format-justify-left"},
    {"chevron.left.forwardslash.chevron.right", "format-text-code"},
    // The clipboard row's quick actions and the pane's footer.
    {"eyedropper", "color-picker"},
    {"square.and.pencil", "mail-message-new"},
    {"lock", "object-locked"},
    {"square.stack.3d.up", "object-group"},
    {"arrow.up.forward.app", "window-new"},
    // The teleprompter's editor and stage; Breeze has no tortoise or hare, so slower
    // and faster read as down and up.
    {"eye", "view-visible"},
    {"video.fill", "camera-web"},
    {"video.slash", "camera-off"},
    {"minus", "list-remove"},
    {"plus", "list-add"},
    {"backward.fill", "media-seek-backward"},
    {"forward.fill", "media-seek-forward"},
    {"backward.end.fill", "media-skip-backward"},
    {"forward.end.fill", "media-skip-forward"},
    {"speaker.fill", "audio-volume-low"},
    {"tortoise", "go-down"},
    {"hare", "go-up"},
    // The weather forecast's conditions.
    {"cloud", "weather-clouds"},
    {"cloud.sun.rain", "weather-showers-scattered-day"},
    {"cloud.moon.rain", "weather-showers-scattered-night"},
    {"cloud.rain", "weather-showers-scattered"},
    {"cloud.heavyrain", "weather-showers"},
    {"cloud.bolt.rain", "weather-storm"},
    {"cloud.snow", "weather-snow"},
    {"cloud.sleet", "weather-snow-rain"},
    {"cloud.fog", "weather-fog"},
    {"cloud.moon", "weather-few-clouds-night"},
    // The Weather pane's header buttons.
    {"location", "find-location"},
    {"arrow.clockwise", "view-refresh"},
    // The command palette's rows.
    {"internaldrive", "drive-harddisk"},
    {"thermometer.medium", "temperature-normal"},
    {"cpu", "cpu"},
    {"memorychip", "dialog-memory"},
    {"sparkles", "draw-star"},
    {"return", "key-enter"},
    // The Connections page and the revenue overview.
    {"minus.circle", "list-remove"},
    {"person.2", "group"},
    // The welcome's hook card and the updates card.
    {"doc.badge.gearshape", "document-properties"},
    {"arrow.triangle.2.circlepath", "view-refresh"},
    // The machines, metric, signals and voice pages.
    {"iphone", "smartphone"},
    {"waveform.path.ecg", "view-statistics"},
    {"stop.circle.fill", "media-playback-stop"},
    {"arrow.up", "arrow-up"},
};
// clang-format on

const Entry* find(const QString& symbol) {
    for (const Entry& entry : kTable)
        if (symbol == QLatin1StringView(entry.symbol))
            return &entry;
    return nullptr;
}

QStringList themeRoots() {
    QStringList roots;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << data + QStringLiteral("/icons/breeze");
    return roots;
}

void warnOnce(const QString& symbol, const char* what) {
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(symbol))
        return;
    warned.insert(symbol);
    qCWarning(lcDesign, "%s: %s", what, qUtf8Printable(symbol));
}

void paintPlaceholder(QPainter& painter, const QRectF& box, const QColor& color) {
    const double inset = box.width() * 0.18;
    QPen pen(QColor(color.red(), color.green(), color.blue(), int(color.alpha() * 0.6)));
    pen.setWidthF(std::max(1.0, box.width() / 12));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), box.width() * 0.12, box.width() * 0.12);
}

// Two upright tubes with rounded bottoms, liquid in their lower part.
void paintTestTubes(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    QPen pen(color);
    pen.setWidthF(std::max(1.0, s / 11));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    for (const double left : {0.14, 0.56}) {
        const double width = 0.30 * s;
        const double x = box.left() + left * s;
        const double top = box.top() + 0.10 * s;
        const double bottom = box.top() + 0.92 * s;
        QPainterPath tube;
        tube.moveTo(x, top);
        tube.lineTo(x, bottom - width / 2);
        tube.arcTo(QRectF(x, bottom - width, width, width), 180, 180);
        tube.lineTo(x + width, top);
        QPainterPath liquid;
        liquid.moveTo(x, box.top() + 0.56 * s);
        liquid.lineTo(x + width, box.top() + 0.56 * s);
        liquid.lineTo(x + width, bottom - width / 2);
        liquid.arcTo(QRectF(x, bottom - width, width, width), 0, -180);
        liquid.closeSubpath();
        painter.fillPath(liquid, color);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tube);
        painter.drawLine(QPointF(x - 0.05 * s, top), QPointF(x + width + 0.05 * s, top));
    }
}

// A crescent with two small four-pointed stars, the stars fainter as a second layer.
void paintMoonAndStars(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath disc;
    disc.addEllipse(at(0.42, 0.58), 0.36 * s, 0.36 * s);
    QPainterPath bite;
    bite.addEllipse(at(0.64, 0.40), 0.30 * s, 0.30 * s);
    painter.fillPath(disc.subtracted(bite), color);
    QColor faint = color;
    faint.setAlphaF(color.alphaF() * 0.55);
    const auto star = [&](QPointF centre, double radius) {
        QPainterPath path;
        const double waist = radius * 0.28;
        path.moveTo(centre + QPointF(0, -radius));
        path.lineTo(centre + QPointF(waist, -waist));
        path.lineTo(centre + QPointF(radius, 0));
        path.lineTo(centre + QPointF(waist, waist));
        path.lineTo(centre + QPointF(0, radius));
        path.lineTo(centre + QPointF(-waist, waist));
        path.lineTo(centre + QPointF(-radius, 0));
        path.lineTo(centre + QPointF(-waist, -waist));
        path.closeSubpath();
        painter.fillPath(path, faint);
    };
    star(at(0.76, 0.18), 0.16 * s);
    star(at(0.90, 0.50), 0.09 * s);
}

// Fills `shape` with a tick cut out of its middle (the filled check box and circle).
void fillWithTickCutOut(QPainter& painter, const QPainterPath& shape, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath tick;
    tick.moveTo(at(0.30, 0.52));
    tick.lineTo(at(0.44, 0.66));
    tick.lineTo(at(0.72, 0.34));
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.5, s / 9));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(shape.subtracted(stroker.createStroke(tick)), color);
}

// Breeze has no cup: a mug with a handle on a saucer, steam above it.
void paintCupAndSaucer(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPen pen(color);
    pen.setWidthF(std::max(1.0, s / 11));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath cup;
    cup.moveTo(at(0.16, 0.40));
    cup.lineTo(at(0.70, 0.40));
    cup.lineTo(at(0.66, 0.70));
    cup.quadTo(at(0.64, 0.80), at(0.54, 0.80));
    cup.lineTo(at(0.32, 0.80));
    cup.quadTo(at(0.22, 0.80), at(0.20, 0.70));
    cup.closeSubpath();
    painter.drawPath(cup);
    painter.drawArc(QRectF(at(0.60, 0.44), at(0.86, 0.64)), -90 * 16, 180 * 16);
    painter.drawLine(at(0.08, 0.90), at(0.86, 0.90));
    for (const double x : {0.34, 0.52}) {
        QPainterPath steam;
        steam.moveTo(at(x, 0.30));
        steam.cubicTo(at(x - 0.06, 0.22), at(x + 0.06, 0.16), at(x, 0.08));
        painter.drawPath(steam);
    }
}

// A ring; filled with a tick cut out, or with a plus inside.
void paintCircle(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    const QRectF ring(at(0.08, 0.08), at(0.92, 0.92));
    const double line = std::max(1.0, s / 13);
    if (symbol == QStringLiteral("checkmark.circle.fill")) {
        QPainterPath disc;
        disc.addEllipse(ring);
        fillWithTickCutOut(painter, disc, box, color);
        return;
    }
    QPen pen(color);
    pen.setWidthF(line);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    if (symbol == QStringLiteral("plus.circle")) {
        painter.drawLine(at(0.5, 0.3), at(0.5, 0.7));
        painter.drawLine(at(0.3, 0.5), at(0.7, 0.5));
    }
}

void paintDrawn(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath path;
    if (symbol == QStringLiteral("bolt.fill")) {
        path.moveTo(at(0.58, 0.04));
        path.lineTo(at(0.18, 0.56));
        path.lineTo(at(0.47, 0.56));
        path.lineTo(at(0.40, 0.96));
        path.lineTo(at(0.82, 0.42));
        path.lineTo(at(0.53, 0.42));
        path.closeSubpath();
        painter.fillPath(path, color);
    } else if (symbol == QStringLiteral("ellipsis")) {
        // Three dots in a row; Breeze's overflow dots stand upright.
        for (double x : {0.2, 0.5, 0.8})
            path.addEllipse(at(x, 0.5), s * 0.09, s * 0.09);
        painter.fillPath(path, color);
    } else if (symbol == QStringLiteral("diamond.fill")) {
        path.moveTo(at(0.5, 0.06));
        path.lineTo(at(0.94, 0.5));
        path.lineTo(at(0.5, 0.94));
        path.lineTo(at(0.06, 0.5));
        path.closeSubpath();
        painter.fillPath(path, color);
    } else if (symbol == QStringLiteral("arrow.up.right")) {
        // Breeze has no diagonal arrow: a stroke to the upper right with its corner.
        QPen pen(color);
        pen.setWidthF(std::max(1.0, s / 9));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(0.22, 0.78), at(0.76, 0.24));
        path.moveTo(at(0.34, 0.24));
        path.lineTo(at(0.76, 0.24));
        path.lineTo(at(0.76, 0.66));
        painter.drawPath(path);
    } else if (symbol == QStringLiteral("cup.and.saucer")) {
        paintCupAndSaucer(painter, box, color);
    } else if (symbol == QStringLiteral("square") || symbol == QStringLiteral("checkmark.square.fill")) {
        const QRectF square(at(0.12, 0.12), at(0.88, 0.88));
        const double radius = s * 0.16;
        if (symbol == QStringLiteral("square")) {
            QPen pen(color);
            pen.setWidthF(std::max(1.0, s / 12));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(square, radius, radius);
        } else {
            QPainterPath filled;
            filled.addRoundedRect(square, radius, radius);
            fillWithTickCutOut(painter, filled, box, color);
        }
    } else if (symbol == QStringLiteral("testtube.2")) {
        paintTestTubes(painter, box, color);
    } else if (symbol == QStringLiteral("moon.stars")) {
        paintMoonAndStars(painter, box, color);
    } else if (symbol == QStringLiteral("circle") || symbol == QStringLiteral("checkmark.circle.fill") ||
               symbol == QStringLiteral("plus.circle")) {
        paintCircle(painter, box, symbol, color);
    } else {  // hourglass
        path.moveTo(at(0.22, 0.08));
        path.lineTo(at(0.78, 0.08));
        path.lineTo(at(0.5, 0.5));
        path.lineTo(at(0.78, 0.92));
        path.lineTo(at(0.22, 0.92));
        path.lineTo(at(0.5, 0.5));
        path.closeSubpath();
        QPen pen(color);
        pen.setWidthF(std::max(1.0, s / 12));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        QPainterPath sand;
        sand.moveTo(at(0.36, 0.80));
        sand.lineTo(at(0.64, 0.80));
        sand.lineTo(at(0.5, 0.62));
        sand.closeSubpath();
        painter.fillPath(sand, color);
    }
}

}  // namespace

const QStringList& names() {
    static const QStringList all = [] {
        QStringList list;
        for (const Entry& entry : kTable)
            list << QString::fromLatin1(entry.symbol);
        return list;
    }();
    return all;
}

std::optional<QString> iconName(const QString& symbol) {
    const Entry* entry = find(symbol);
    if (!entry || !entry->icon)
        return std::nullopt;
    return QString::fromLatin1(entry->icon);
}

bool isKnown(const QString& symbol) { return find(symbol) != nullptr; }

QString iconFile(const QString& icon, double pixelSize) {
    static QMutex mutex;
    static QHash<QString, QList<std::pair<int, QString>>> found;  // icon → (size, file), sizes ascending
    QMutexLocker lock(&mutex);
    auto it = found.find(icon);
    if (it == found.end()) {
        QList<std::pair<int, QString>> files;
        // The weather conditions are applets; the symbolic folders hold one 16-pixel drawing.
        static const char* const kContexts[] = {"actions", "status", "devices", "places", "apps", "emblems", "applets"};
        static const int kSizes[] = {16, 22, 24, 32, 48, 64};
        for (const QString& root : themeRoots())
            for (int size : kSizes)
                for (const char* context : kContexts) {
                    const QString folder = size == 16 && icon.endsWith(u"-symbolic") ? QStringLiteral("symbolic")
                                                                                         : QString::number(size);
                    const QString file =
                        QStringLiteral("%1/%2/%3/%4.svg").arg(root, QLatin1StringView(context), folder, icon);
                    if (QFileInfo(file).isFile() && std::none_of(files.begin(), files.end(), [&](const auto& f) {
                            return f.first == size;
                        }))
                        files.append({size, file});
                }
        std::sort(files.begin(), files.end());
        it = found.insert(icon, files);
    }
    // The smallest drawing at least as large keeps its detail; else the largest there is.
    for (const auto& [size, file] : *it)
        if (size >= pixelSize)
            return file;
    return it->isEmpty() ? QString() : it->last().second;
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color, double pixelSize) {
    const QRectF box(rect.center().x() - pixelSize / 2, rect.center().y() - pixelSize / 2, pixelSize, pixelSize);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage drawn = image(symbol, pixelSize, color, dpr);
    painter.drawImage(box, drawn);
}

QImage image(const QString& symbol, double pixelSize, const QColor& color, qreal devicePixelRatio) {
    const int side = std::max(1, int(std::ceil(pixelSize * devicePixelRatio)));
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, pixelSize, pixelSize);
    const Entry* entry = find(symbol);
    if (!entry) {
        warnOnce(symbol, "No icon for symbol");
        paintPlaceholder(painter, box, color);
        return result;
    }
    if (!entry->icon) {
        paintDrawn(painter, box, symbol, color);
        return result;
    }
    const QString file = iconFile(QString::fromLatin1(entry->icon), pixelSize * devicePixelRatio);
    QSvgRenderer renderer(file);
    if (file.isEmpty() || !renderer.isValid()) {
        warnOnce(symbol, "Icon theme file missing for symbol");
        paintPlaceholder(painter, box, color);
        return result;
    }
    renderer.render(&painter, box);
    // Breeze icons are monochrome: keep their shape, take our colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(box, color);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (symbol == QStringLiteral("bell.badge")) {
        const double d = pixelSize * 0.36;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(pixelSize - d, 0, d, d));
    }
    return result;
}

std::optional<QString> weatherIconName(const QString& symbol) {
    // Names the monochrome table gives to other icons draw the weather applet here.
    if (symbol == QStringLiteral("sun.max"))
        return QStringLiteral("weather-clear");
    if (symbol == QStringLiteral("moon.stars"))
        return QStringLiteral("weather-clear-night");
    if (symbol == QStringLiteral("cloud.sun"))
        return QStringLiteral("weather-few-clouds");
    const auto icon = iconName(symbol);
    if (icon && icon->startsWith(u"weather-"))
        return icon;
    return std::nullopt;
}

QImage weatherImage(const QString& symbol, double pixelSize, const QColor& fallbackColor, qreal devicePixelRatio) {
    const auto icon = weatherIconName(symbol);
    const QString file = icon ? iconFile(*icon, pixelSize * devicePixelRatio) : QString();
    QSvgRenderer renderer(file);
    if (file.isEmpty() || !renderer.isValid())
        return image(symbol, pixelSize, fallbackColor, devicePixelRatio);
    const int side = std::max(1, int(std::ceil(pixelSize * devicePixelRatio)));
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    return result;
}

}  // namespace quillmoor::QuillmoorSymbols
