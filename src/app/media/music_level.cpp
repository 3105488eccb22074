#include "app/media/music_level.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

MusicLevel::MusicLevel(bool playing, QWidget* parent) : QWidget(parent), m_playing(!playing) {
    setObjectName(QStringLiteral("musicLevel"));
    setPlaying(playing);
}

void MusicLevel::setPlaying(bool playing) {
    if (playing == m_playing)
        return;
    m_playing = playing;
    setAccessibleName(label(playing));
    setAccessibleRole(this, QAccessible::Graphic);
    update();
}

QString MusicLevel::label(bool playing) {
    return playing ? QCoreApplication::translate("Quillmoor", "Playing")
                   : QCoreApplication::translate("Quillmoor", "Paused");
}

QColor MusicLevel::color(bool playing) {
    return playing ? QuillmoorTheme::text() : QuillmoorTheme::tertiary();
}

void MusicLevel::paint(QPainter& painter, const QRectF& rect, bool playing) {
    const QRectF square(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
    QuillmoorSymbols::paint(painter, square, QStringLiteral("waveform"), color(playing), glyph);
}

void MusicLevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_playing);
}

}  // namespace quillmoor
