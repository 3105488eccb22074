/*
 * Builds the pane that plays, stops and tunes the background noise, along with the small bar
 * drawing shown on each colour tile. The pane keeps almost no state of its own: clicks and slider
 * moves go straight to the NoiseController, and its changed signal brings refresh() round to copy
 * the controller's values back into the widgets. The one thing remembered is m_tilesColor, the
 * colour the tiles were last built for, which decides between rebuilding them and just correcting
 * their checked marks. The pane holds the controller by reference, so the controller must outlive
 * it.
 */
#include "app/views/sounds/sounds_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/sounds/noise_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

namespace {

namespace ST = QuillmoorTheme;

// Looks text up under the fixed "Quillmoor" context and gives back the English when there is no
// translation. The lookup key is the literal itself, so placeholders such as %1 must still be in
// it; callers apply arg() to the result.
QString soundsText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QLabel* soundsLabel(const QString& text, ST::Font font, const QColor& color, QWidget* parent) {
    QLabel* label = plainLabel(text, ST::font(font), color, parent);
    // Inside a tile (a button) a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- glyph

NoiseGlyph::NoiseGlyph(NoiseColor color, bool active, QWidget* parent)
    : QWidget(parent), m_color(color), m_active(active) {
    setObjectName(QStringLiteral("noiseGlyph"));
    // Lets a click on the bars reach the widget behind them, so the tile reacts over its whole
    // area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Gives the seven bar heights from left to right, as fractions of the glyph's height. White stays
// between 0.68 and 0.75, pink falls from 0.95 to 0.38 and brown from 1.00 to 0.15. The arrays are
// static, so the returned reference stays valid after the call.
const std::array<double, 7>& NoiseGlyph::bars(NoiseColor color) {
    static constexpr std::array<double, 7> white{0.70, 0.75, 0.68, 0.72, 0.70, 0.74, 0.69};
    static constexpr std::array<double, 7> pink{0.95, 0.80, 0.68, 0.58, 0.50, 0.44, 0.38};
    static constexpr std::array<double, 7> brown{1.00, 0.72, 0.50, 0.36, 0.26, 0.20, 0.15};
    switch (color) {
    case NoiseColor::white:
        return white;
    case NoiseColor::pink:
        return pink;
    case NoiseColor::brown:
        // Leaves the switch for the final return, so that every path gives back an array.
        break;
    }
    return brown;
}

QSize NoiseGlyph::sizeHint() const {
    // Seven bars have six gaps between them. The 7 must match the array length in bars(), because
    // paintEvent() draws one bar per entry and a longer array would run past this width.
    return {int(7 * barWidth + 6 * spacing), int(height)};
}

void NoiseGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_active ? ST::text() : ST::tertiary());
    double x = 0;
    for (const double fraction : bars(m_color)) {
        const double barHeight = fraction * height;
        // Widget y grows downwards, so subtracting the bar's height stands all bars on the bottom
        // edge: a fraction of 0.70 starts 30% of the way down. A radius of half the width makes
        // the ends round.
        painter.drawRoundedRect(QRectF(x, height - barHeight, barWidth, barHeight), barWidth / 2, barWidth / 2);
        x += barWidth + spacing;
    }
}

// ---------------------------------------------------------------- pane

QString SoundsPane::status(const NoiseController& noise) {
    // The order of the tests matters. Playing without a stop time is handled first, so the next
    // branch can read stopsAt() without checking it. That value is in seconds, hence the factor of
    // 1000: 1.5 becomes 1500 ms. The focus pairing is mentioned only while nothing plays.
    if (noise.playing() && !noise.stopsAt())
        return title(noise.color()) + QStringLiteral(" noise playing");
    if (noise.playing())
        return title(noise.color()) + QStringLiteral(" noise · stops at ") +
               timeOfDayText(QDateTime::fromMSecsSinceEpoch(qint64(*noise.stopsAt() * 1000)).time());
    if (noise.withFocus())
        return QStringLiteral("Plays with your focus sessions");
    return QStringLiteral("Generated on this computer, never streamed");
}

SoundsPane::SoundsPane(NoiseController& noise, QWidget* parent)
    : QWidget(parent), m_noise(noise), m_tilesColor(noise.color()) {
    setObjectName(QStringLiteral("modulePane-sounds"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header with the play/stop button.
    auto* accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    // Made without text because refresh(), called at the end of this constructor, sets both the
    // label and the symbol from the playing state.
    m_play = QuillmoorButton::action(QString(), true, false, accessory);
    m_play->setObjectName(QStringLiteral("soundsPlay"));
    m_play->setMinimumWidth(64);
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_noise.toggle(); });
    accessoryLayout->addWidget(m_play);
    m_header = new PaneHeader({QStringLiteral("Sounds"), status(noise)}, accessory, this);
    column->addWidget(m_header);

    // 2 to 5 scroll when the panel is short (a 720-high screen with the music slot): the
    // tiles keep their 124-point height instead of being squashed.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);

    // 2. Colour tiles.
    m_tiles = new QWidget(body);
    m_tiles->setObjectName(QStringLiteral("soundsTiles"));
    m_tilesLayout = new QHBoxLayout(m_tiles);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(8);
    bodyColumn->addWidget(m_tiles);
    // Needs m_tilesLayout, so it comes after the layout is made.
    rebuildTiles();

    // 3. Volume.
    bodyColumn->addSpacing(8);
    auto* volumeRow = new QuillmoorSurface(14, body);
    volumeRow->setObjectName(QStringLiteral("soundsVolume"));
    volumeRow->setFixedHeight(44);
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(12, 0, 12, 0);
    volumeLayout->setSpacing(12);
    const int captionSize = ST::pixelSize(ST::Font::caption);
    auto* quiet = new SymbolView(QStringLiteral("speaker.fill"), captionSize, ST::tertiary(), volumeRow);
    quiet->setAttribute(Qt::WA_TransparentForMouseEvents);
    volumeLayout->addWidget(quiet, 0, Qt::AlignVCenter);
    //: Screen-reader label of the Sounds pane's volume slider.
    m_volume = new QuillmoorSlider(soundsText("Sound volume"), 0.05, volumeRow);
    m_volume->setObjectName(QStringLiteral("soundsVolumeSlider"));
    connect(m_volume, &QuillmoorSlider::valueChanged, this, [this](double value) { m_noise.setVolume(value); });
    volumeLayout->addWidget(sliderSlot(m_volume), 1, Qt::AlignVCenter);
    auto* loud = new SymbolView(QStringLiteral("speaker.wave.3.fill"), captionSize, ST::tertiary(), volumeRow);
    loud->setAttribute(Qt::WA_TransparentForMouseEvents);
    volumeLayout->addWidget(loud, 0, Qt::AlignVCenter);
    bodyColumn->addWidget(volumeRow);

    // 4. Stop timer and focus pairing.
    bodyColumn->addSpacing(16);
    auto* settings = new QWidget(body);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    settingsLayout->setSpacing(12);
    auto* stopRow = new QWidget(settings);
    stopRow->setObjectName(QStringLiteral("soundsStopRow"));
    auto* stopLayout = new QHBoxLayout(stopRow);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    stopLayout->setSpacing(12);
    //: Caption before the Sounds pane's stop-timer choices.
    stopLayout->addWidget(soundsLabel(soundsText("Stop after"), ST::Font::callout, ST::secondary(), stopRow));
    for (const qint64 minutes : stopChoices) {
        //: A stop-timer choice in minutes, "15m".
        auto* choice = new QuillmoorTextButton(soundsText("%1m").arg(minutes), stopRow);
        choice->setObjectName(QStringLiteral("soundsStop%1").arg(minutes));
        //: Screen-reader label of a stop-timer choice.
        choice->setAccessibleName(soundsText("Stop after %1 minutes").arg(minutes));
        // The lambda copies minutes, since the loop variable is gone by the time of a click. The
        // choice of 15 therefore keeps calling setSleepTimer(15).
        connect(choice, &QAbstractButton::clicked, this, [this, minutes] { m_noise.setSleepTimer(minutes); });
        stopLayout->addWidget(textButtonSlot(choice));
    }
    //: Clears the Sounds pane's stop timer.
    m_off = new QuillmoorTextButton(soundsText("Off"), stopRow);
    m_off->setObjectName(QStringLiteral("soundsStopOff"));
    // An empty optional, rather than zero minutes, is what clears the timer.
    connect(m_off, &QAbstractButton::clicked, this, [this] { m_noise.setSleepTimer(std::nullopt); });
    m_offSlot = textButtonSlot(m_off);
    stopLayout->addWidget(m_offSlot);
    stopLayout->addStretch(1);
    settingsLayout->addWidget(stopRow);
    //: Switch of the Sounds pane: noise starts and stops with focus sessions.
    m_withFocus = new QuillmoorSwitch(soundsText("Start with focus sessions"), noise.withFocus(), settings);
    m_withFocus->setObjectName(QStringLiteral("soundsWithFocus"));
    m_withFocus->setCheckable(true);
    m_withFocus->setChecked(noise.withFocus());
    // Connected after the initial setChecked(), so building the pane does not write the setting
    // back to the controller.
    connect(m_withFocus, &QAbstractButton::toggled, this, [this](bool on) {
        // When refresh() moves the switch to match the controller, toggled fires here too. The
        // values are already equal then, and the test keeps that from becoming another write.
        if (on != m_noise.withFocus())
            m_noise.setWithFocus(on);
    });
    settingsLayout->addWidget(switchSlot(m_withFocus), 0, Qt::AlignLeft);
    bodyColumn->addWidget(settings);

    // 5. The last start failure.
    m_error = soundsLabel(QString(), ST::Font::callout, ST::danger(), body);
    m_error->setObjectName(QStringLiteral("soundsError"));
    m_error->setWordWrap(true);
    bodyColumn->addSpacing(8);
    bodyColumn->addWidget(m_error);

    // The scroll reaches 8 beyond the pane's edges, so its content lines up with the header.
    auto* frame = new BleedFrame(new ModuleScroll(body), ModuleScroll::sidePadding, this);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An explicit minimum above zero replaces the frame's own minimum size hint, so the column can
    // shrink the scroll area on a short panel. Zero would count as unset.
    frame->setMinimumHeight(1);
    // The stretch gives the spare height to the scroll area, while the header above and the advice
    // below keep theirs.
    column->addWidget(frame, 1);

    // 6, 7. Room, then the advice.
    column->addSpacing(16);
    QLabel* advice = soundsLabel(
        soundsText("Some people focus better with steady noise and some focus worse. Try a session with it and a "
                   "session without, and keep what works for you."),
        ST::Font::caption, ST::tertiary(), this);
    advice->setObjectName(QStringLiteral("soundsAdvice"));
    advice->setWordWrap(true);
    column->addWidget(advice);
    column->addSpacing(12);

    // Both lines come last because refresh() touches the header, play button, tiles, slider,
    // switch and error label, and all of them must exist by then.
    connect(&m_noise, &NoiseController::changed, this, &SoundsPane::refresh);
    refresh();
}

// Replaces all the tiles. The selected look is fixed when a tile is made, in its tint and in the
// glyph's active flag, so a new colour needs new tiles and not just a new checked mark.
void SoundsPane::rebuildTiles() {
    retireLayoutItems(m_tilesLayout);
    m_tilesColor = m_noise.color();
    for (const NoiseColor color : kAllNoiseColors) {
        const bool selected = color == m_noise.color();
        auto* tile = new QuillmoorCardButton(selected ? ST::text() : ST::secondary(), m_tiles);
        // refresh() finds the current tile by this name, so the prefix and the toRaw() part must
        // stay the same in both places.
        tile->setObjectName(QStringLiteral("soundsTile-") + toRaw(color));
        tile->setAccessibleName(title(color));
        tile->setAccessibleDescription(summary(color));
        // The selected tile says so to screen readers.
        tile->setCheckable(true);
        tile->setChecked(selected);
        tile->setMinimumHeight(124);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        auto* content = new QWidget(tile);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(12, 12, 12, 12);
        contentLayout->setSpacing(4);
        contentLayout->addWidget(new NoiseGlyph(color, selected, content), 0, Qt::AlignLeft);
        contentLayout->addSpacing(8);
        contentLayout->addWidget(soundsLabel(title(color), ST::Font::headline, ST::text(), content));
        QLabel* line = soundsLabel(summary(color), ST::Font::callout, ST::secondary(), content);
        line->setWordWrap(true);
        // Caps the summary at three lines of text: with a line spacing of 16 the label gets at
        // most 48 pixels.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 3);
        contentLayout->addWidget(line);
        contentLayout->addStretch(1);
        tile->contentLayout()->setContentsMargins(0, 0, 0, 0);
        tile->contentLayout()->addWidget(content);
        // Picking a colour also starts the noise if it is silent; if it is already playing, only
        // the colour changes. A changed signal sent from within setColor() would rebuild the tiles
        // during this very click, so a retired tile has to outlast its handler.
        connect(tile, &QAbstractButton::clicked, this, [this, color] {
            m_noise.setColor(color);
            if (!m_noise.playing())
                m_noise.play(false);
        });
        m_tilesLayout->addWidget(tile, 1);
    }
}

// Copies the controller's whole state into the widgets, whichever part of it changed. It can run
// any number of times, as it reads everything afresh.
void SoundsPane::refresh() {
    m_header->setHeading({QStringLiteral("Sounds"), status(m_noise)});
    if (m_noise.playing()) {
        //: The Sounds pane's header button while noise plays.
        m_play->setText(soundsText("Stop"));
        m_play->setSymbol(QStringLiteral("stop.fill"));
    } else {
        //: The Sounds pane's header button; %1 is the colour's title.
        m_play->setText(soundsText("Play %1").arg(title(m_noise.color())));
        m_play->setSymbol(QStringLiteral("play.fill"));
    }
    // "Stop" and "Play" with a colour title differ in width, so the layout is told to ask for the
    // button's size again.
    m_play->updateGeometry();
    if (m_tilesColor != m_noise.color())
        rebuildTiles();
    else {
        // A click on a checkable tile flips it; the controller's colour decides.
        for (QObject* child : m_tiles->children()) {
            if (auto* tile = qobject_cast<QuillmoorCardButton*>(child))
                tile->setChecked(tile->objectName() == QStringLiteral("soundsTile-") + toRaw(m_noise.color()));
        }
    }
    m_volume->setValue(m_noise.volume());
    // The slot stands in the row for the button, which lives beside it.
    m_offSlot->setVisible(m_noise.stopsAt().has_value());
    m_off->setVisible(m_noise.stopsAt().has_value());
    // The switch is touched only when it disagrees with the controller, for example when the
    // setting was changed from somewhere else.
    if (m_withFocus->isChecked() != m_noise.withFocus())
        m_withFocus->setChecked(m_noise.withFocus());
    // Without an error the text is emptied and the label hidden, so an old message does not linger
    // after a later refresh.
    m_error->setText(m_noise.lastError().value_or(QString()));
    m_error->setVisible(m_noise.lastError().has_value());
}

}  // namespace quillmoor

#include "moc_sounds_pane.cpp"
