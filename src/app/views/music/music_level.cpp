/*
 * Draws a waveform glyph that is either still or lit one vertical band at a time by a timer.
 * Playing state, reduced motion and power mode each have a setter, and each setter ends in sync(),
 * the one place that starts or stops the timer. The running timer in turn tells paintEvent()
 * whether to draw a moving frame.
 */
#include "app/views/music/music_level.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

#include "app/platform/power_conditions.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

// m_playing starts as the opposite of the argument so that the setPlaying() call at the end passes
// its equality check and sets the accessible name, role and timer.
MusicLevel::MusicLevel(bool playing, QWidget* parent) : QWidget(parent), m_playing(!playing) {
    setObjectName(QStringLiteral("musicLevel"));
    m_timer.setInterval(frameMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps around: with four layers the frames run 0, 1, 2, 3, 0.
        m_frame = (m_frame + 1) % layers;
        update();
    });
    PowerConditions& power = PowerConditions::shared();
    // Read before setPlaying(), whose sync() already depends on the power mode.
    m_power = power.mode();
    connect(&power, &PowerConditions::changed, this, [this] { setPowerMode(PowerConditions::shared().mode()); });
    setPlaying(playing);
}

bool MusicLevel::moves(bool playing, bool reduceMotion, PowerMode mode) {
    return playing && !reduceMotion && mode == PowerMode::full;
}

void MusicLevel::setPlaying(bool playing) {
    if (playing == m_playing)
        return;
    m_playing = playing;
    setAccessibleName(label(playing));
    setAccessibleRole(this, QAccessible::Graphic);
    sync();
    update();
}

void MusicLevel::setReduceMotion(bool reduce) {
    m_reduceMotion = reduce;
    sync();
}

void MusicLevel::setPowerMode(PowerMode mode) {
    m_power = mode;
    sync();
}

// Acts only on a transition, because starting a running timer again would restart its interval and
// delay the next frame. Stopping resets the frame, so the next run begins at the left band.
void MusicLevel::sync() {
    const bool move = moves(m_playing, m_reduceMotion, m_power);
    if (move && !m_timer.isActive()) {
        m_timer.start();
    } else if (!move && m_timer.isActive()) {
        m_timer.stop();
        m_frame = 0;
        update();
    }
}

QString MusicLevel::label(bool playing) {
    return playing ? QCoreApplication::translate("Quillmoor", "Playing")
                   : QCoreApplication::translate("Quillmoor", "Paused");
}

QColor MusicLevel::color(bool playing) {
    return playing ? QuillmoorTheme::text() : QuillmoorTheme::tertiary();
}

void MusicLevel::paint(QPainter& painter, const QRectF& rect, bool playing, std::optional<int> frame) {
    const QRectF square(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
    if (!frame) {
        QuillmoorSymbols::paint(painter, square, QStringLiteral("waveform"), color(playing), glyph);
        return;
    }
    // The glyph dimmed, then one vertical band of it lit, moving left to right.
    QuillmoorSymbols::paint(painter, square, QStringLiteral("waveform"), QuillmoorTheme::withOpacity(color(true), 0.45),
                            glyph);
    // The 13-wide glyph splits into four bands of 3.25, so frame 2 lights the stretch from 6.5 to
    // 9.75.
    const double band = square.width() / layers;
    painter.save();
    // The whole glyph is drawn again through the clip, which keeps the lit band aligned with the
    // dimmed one. Save and restore give the caller its own clip back.
    painter.setClipRect(QRectF(square.left() + band * *frame, square.top(), band, square.height()));
    QuillmoorSymbols::paint(painter, square, QStringLiteral("waveform"), color(true), glyph);
    painter.restore();
}

void MusicLevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_playing, animating() ? std::optional<int>(m_frame) : std::nullopt);
}

}  // namespace quillmoor

#include "moc_music_level.cpp"
