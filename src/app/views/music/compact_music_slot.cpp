/*
 * Shows the current track in two elided lines inside one button that opens the music detail, with
 * a separate group of transport buttons beside it. Changes in the store or the player, and
 * resizes, all lead to refresh(), which rewrites the texts every time but rebuilds the transport
 * only when its buttons would look different. m_built and m_builtTrack remember what the transport
 * was last built for.
 */
#include "app/views/music/compact_music_slot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/music/now_playing_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

namespace CS = QuillmoorTheme;

QString musicSlotText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

}  // namespace

CompactMusicSlot::CompactMusicSlot(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("compactMusicSlot"));
    setFixedHeight(rowHeight);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);

    auto* label = new QWidget();
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(8);
    auto* note = new SymbolView(QStringLiteral("music.note"), CS::pixelSize(CS::Font::callout), CS::text(), label);
    labelRow->addWidget(note, 0, Qt::AlignVCenter);
    auto* lines = new QWidget(label);
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(0);
    m_first = plainLabel(QString(), CS::font(CS::Font::callout), CS::text(), lines);
    m_first->setObjectName(QStringLiteral("musicSlotTitle"));
    m_second = plainLabel(QString(), CS::font(CS::Font::caption), CS::secondary(), lines);
    m_second->setObjectName(QStringLiteral("musicSlotDetail"));
    for (QLabel* line : {m_first, m_second}) {
        // An ignored width keeps a long title's size hint from widening the strip; the labels take
        // the room they get and refresh() elides the text to fit.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Inside the open button a label would take the button's text role.
        line->setForegroundRole(QPalette::WindowText);
    }
    linesColumn->addWidget(m_first);
    linesColumn->addWidget(m_second);
    labelRow->addWidget(lines, 1);
    m_open = QuillmoorButton::row(label, 2, this);
    m_open->setObjectName(QStringLiteral("musicSlotOpen"));
    //: Screen-reader hint of the compact music slot.
    m_open->setAccessibleDescription(musicSlotText("Opens music controls"));
    m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_store.showDetail(QuillmoorDetail::music()); });
    m_row->addWidget(m_open, 1, Qt::AlignVCenter);

    connect(&store, &QuillmoorStore::changed, this, &CompactMusicSlot::refresh);
    connect(&store.music(), &NowPlayingController::changed, this, &CompactMusicSlot::refresh);
    // Comes last because refresh() uses both labels, the open button and the row layout.
    refresh();
}

// A diagnostic track in the store takes precedence over the player's own. The result is empty when
// neither has one.
std::optional<NowPlayingTrack> CompactMusicSlot::shownTrack() const {
    if (m_store.diagnosticMusicTrack())
        return m_store.diagnosticMusicTrack();
    return m_store.music().track();
}

// Works in two halves: the texts are brought up to date on every call, then the transport is
// rebuilt only if the presence of a track or its playing state has changed.
void CompactMusicSlot::refresh() {
    const std::optional<NowPlayingTrack> track = shownTrack();
    // The visible lines are shown as they are; only the spoken texts are translated.
    m_firstText = track ? HiddenCharacters::revealLine(track->title) : QStringLiteral("Nothing playing");
    // The second line falls back in order: the artist when there is a track, otherwise the
    // player's last error, otherwise the fixed "Media player".
    m_secondText = track ? HiddenCharacters::revealLine(track->artist) : m_store.music().lastError().value_or(QStringLiteral("Media player"));
    const QFontMetrics firstMetrics(m_first->font());
    const QFontMetrics secondMetrics(m_second->font());
    const int room = std::max(0, m_first->width());
    // Without a width there is nothing to elide against, so the full text is set, and
    // resizeEvent() brings a later call with the real width. The full strings stay in m_firstText
    // and m_secondText, because the labels may hold shortened ones.
    m_first->setText(room > 0 ? firstMetrics.elidedText(m_firstText, Qt::ElideRight, room) : m_firstText);
    m_second->setText(room > 0 ? secondMetrics.elidedText(m_secondText, Qt::ElideRight, room) : m_secondText);
    // Built from the full title and artist, so a screen reader is not given the elided text.
    m_open->setAccessibleName(track ? HiddenCharacters::revealLine(track->title + QStringLiteral(", ") + track->artist)
                                    : musicSlotText("Nothing playing"));

    // Playing to paused swaps the middle button, so it rebuilds. A new song that is also playing
    // compares equal here and keeps the existing buttons, along with any keyboard focus on them.
    const bool rebuild = !m_built || track.has_value() != m_builtTrack.has_value() ||
                         (track && m_builtTrack && track->isPlaying != m_builtTrack->isPlaying);
    // Recorded before the early return, so the next call compares against the latest track.
    m_built = true;
    m_builtTrack = track;
    if (!rebuild)
        return;
    if (m_transport) {
        // Hidden at once so the old buttons leave the layout, but deleted later: this call can be
        // running inside a click on one of those buttons, and deleting the sender there would
        // crash.
        m_transport->hide();
        m_transport->deleteLater();
        m_transport = nullptr;
    }
    if (!track)
        return;
    // Reached only with a track, so the track can be dereferenced below. With none, m_transport
    // stays null and the strip shows the open button alone.
    m_transport = new QWidget(this);
    m_transport->setObjectName(QStringLiteral("musicSlotTransport"));
    auto* buttons = new QHBoxLayout(m_transport);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    struct Control {
        const char* name;
        QString symbol;
        QString label;
        // A pointer to member function lets one loop wire all three buttons to different
        // controller methods.
        void (NowPlayingController::*action)();
    };
    const Control controls[] = {
        {"musicSlotPrevious", QStringLiteral("backward.end.fill"), musicSlotText("Previous track"),
         &NowPlayingController::previousTrack},
        {"musicSlotPlayPause", track->isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
         track->isPlaying ? musicSlotText("Pause music") : musicSlotText("Play music"),
         &NowPlayingController::playPause},
        {"musicSlotNext", QStringLiteral("forward.end.fill"), musicSlotText("Next track"),
         &NowPlayingController::nextTrack},
    };
    // A guarded pointer becomes null when the controller is destroyed, so a late click does
    // nothing.
    QPointer<NowPlayingController> music(&m_store.music());
    for (const Control& control : controls) {
        QuillmoorButton* button = QuillmoorButton::icon(control.symbol, 28, m_transport);
        button->setObjectName(QString::fromLatin1(control.name));
        button->setAccessibleName(control.label);
        connect(button, &QAbstractButton::clicked, this, [music, action = control.action] {
            if (music)
                (music->*action)();
        });
        buttons->addWidget(iconButtonSlot(button, false));
    }
    m_row->addWidget(m_transport, 0, Qt::AlignVCenter);
    // A child created after its parent became visible starts hidden, so it is shown explicitly.
    m_transport->show();
}

// The elided texts depend on the label width, so a new size means computing them again.
void CompactMusicSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void CompactMusicSlot::paintEvent(QPaintEvent*) {
    // The hairline along the top edge.
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 0.5), CS::strongLine());
}

}  // namespace quillmoor

#include "moc_compact_music_slot.cpp"
