/*
 * Presents the current track with a position slider, times and transport buttons, or an
 * explanation when music is off or nothing plays. Store and player signals both lead to rebuild(),
 * which does nothing, moves the playhead, or replaces the whole body, depending on what changed.
 * Dragging the slider takes another path: scrubTo() shows the chosen position at once, sends the
 * seek after a delay, and holds that position for a second delay before the player's own progress
 * is shown again. m_scrub holds the chosen position and m_seekWait the timer behind it.
 */
#include "app/views/music/music_panel_view.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/music/now_playing_controller.h"
#include "app/views/music/music_line.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/foundation/boot_timer.h"

namespace quillmoor {

// A seek waiting to be sent. It belongs to the controller, not the page, so leaving the
// page does not cancel it; the page deletes it to cancel.
class MusicSeekWait : public QObject {
public:
    using QObject::QObject;
    // The handle of the timer now pending: first the one that sends the seek, then the one that
    // releases the chosen position.
    std::unique_ptr<TimerSource::Pending> wait;
};

namespace {

namespace MT = QuillmoorTheme;

QString musicPageText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

}  // namespace

MusicPanelView::MusicPanelView(QuillmoorStore& store, QWidget* parent) : MusicPanelView(store, Options{}, parent) {}

// Both the timer source and the seek function can be supplied by the caller; whichever is left
// empty gets a default here.
MusicPanelView::MusicPanelView(QuillmoorStore& store, Options options, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_timers(options.timers ? std::move(options.timers) : std::make_shared<BootTimerSource>()),
      m_seek(std::move(options.seek)) {
    setObjectName(QStringLiteral("musicPanel"));
    if (!m_seek) {
        // The default seek holds a guarded pointer to the controller and not the page, because a
        // waiting seek can fire after the page is gone.
        QPointer<NowPlayingController> music(&store.music());
        m_seek = [music](double seconds) {
            if (music)
                music->seek(seconds);
        };
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&store, &QuillmoorStore::changed, this, &MusicPanelView::rebuild);
    connect(&store.music(), &NowPlayingController::changed, this, &MusicPanelView::rebuild);
    rebuild();
}

MusicPanelView::~MusicPanelView() {
    // A seek still waiting is sent; only the page's own follow-up goes.
    if (m_seekWait && !m_seekWait->property("sent").toBool())
        m_seekWait->setParent(&m_store.music());
    else
        delete m_seekWait.data();
}

// Formats minutes and two-digit seconds, dropping fractions: 125.9 becomes "2:05". Minutes do not
// roll over into hours, so 3725 becomes "62:05". Negative and non-finite values give "0:00".
QString MusicPanelView::timeText(double seconds) {
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    const qint64 whole = seconds > 0 ? qint64(std::trunc(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Progress as a fraction from 0 to 1: 60 of 240 seconds gives 0.25. The negated comparisons also
// catch NaN, which fails every ordering test, so an unknown duration or progress yields 0.
double MusicPanelView::playhead(const NowPlayingTrack& track) {
    if (!(track.duration > 0))
        return 0;
    const double fraction = track.progress / track.duration;
    if (!(fraction > 0))
        return 0;
    return fraction >= 1 ? 1 : fraction;
}

std::optional<NowPlayingTrack> MusicPanelView::shownTrack() const {
    if (m_store.diagnosticMusicTrack())
        return m_store.diagnosticMusicTrack();
    return m_store.music().track();
}

// Takes a slider fraction and runs in two timed steps, sending and then releasing. Nothing happens
// without a track.
void MusicPanelView::scrubTo(double fraction) {
    const std::optional<NowPlayingTrack> track = shownTrack();
    if (!track)
        return;
    // Set before showPlayhead(), which prefers it to the player's progress, so slider and elapsed
    // time follow the drag immediately.
    m_scrub = fraction;
    showPlayhead();
    // Each new position discards the previous wait, so a drag through many values sends only the
    // last one to rest for the full delay. If the earlier seek has already gone out, this drops
    // only its follow-up.
    delete m_seekWait.data();
    // Converted now, with the duration of the track being dragged: 0.25 of 240 seconds is 60. A
    // track change during the delay does not alter the number.
    const double seconds = fraction * track->duration;
    auto* holder = new MusicSeekWait(this);
    m_seekWait = holder;
    // The callbacks may outlive the page, so they hold guarded pointers and their own copies of
    // the timer source and seek function instead of reaching through this.
    QPointer<MusicSeekWait> wait(holder);
    QPointer<MusicPanelView> self(this);
    std::shared_ptr<TimerSource> timers = m_timers;
    std::function<void(double)> seek = m_seek;
    holder->wait = timers->after(seekDelay, [wait, self, timers, seek, seconds] {
        if (!wait)
            return;
        // Marked before the call, so a page destroyed from here on does not hand the wait over as
        // still unsent.
        wait->setProperty("sent", true);
        seek(seconds);
        // The page has gone, or a newer drag has replaced this wait. Either way no position is
        // left to release, so the holder removes itself.
        if (!self || self->m_seekWait != wait) {
            wait->deleteLater();
            return;
        }
        // The chosen position stays until the player has had time to report it.
        wait->wait = timers->after(followDelay, [wait, self] {
            if (!self || self->m_seekWait != wait)
                return;
            // Cleared before showPlayhead(), which then falls back to the progress the player
            // reports.
            self->m_scrub.reset();
            wait->deleteLater();
            self->showPlayhead();
        });
    });
}

void MusicPanelView::showPlayhead() {
    const std::optional<NowPlayingTrack> track = shownTrack();
    // m_elapsed and m_duration are created together with m_slider in buildTrack(), so a null
    // slider stands for all three. Use the labels only after this check.
    if (!track || !m_slider)
        return;
    m_slider->setValue(m_scrub ? *m_scrub : playhead(*track));
    m_elapsed->setText(timeText(m_scrub ? *m_scrub * track->duration : track->progress));
    m_duration->setText(timeText(track->duration));
}

// Compares the present track, switch and error with the values last built for, and does the least
// work that fits the difference.
void MusicPanelView::rebuild() {
    const std::optional<NowPlayingTrack> track = shownTrack();
    const bool enabled = m_store.musicEnabled();
    const std::optional<QString>& error = m_store.music().lastError();
    if (m_built && track == m_builtTrack && enabled == m_builtEnabled && error == m_builtError)
        return;
    // A new reading of the same song only moves the playhead.
    const bool sameShape = m_built && enabled == m_builtEnabled && error == m_builtError && track && m_builtTrack &&
                           track->title == m_builtTrack->title && track->artist == m_builtTrack->artist &&
                           track->album == m_builtTrack->album && track->isPlaying == m_builtTrack->isPlaying &&
                           (track->duration > 0) == (m_builtTrack->duration > 0);
    // Stored before the branch, so an in-place update also becomes the basis for the next
    // comparison.
    m_builtTrack = track;
    m_builtEnabled = enabled;
    m_builtError = error;
    m_built = true;
    if (sameShape) {
        showPlayhead();
        return;
    }
    if (m_body) {
        // Hidden now, deleted later: the rebuild can come from a click on a button inside this
        // very body, such as the one that turns music off.
        m_body->hide();
        m_body->deleteLater();
    }
    // The old slider goes with the old body. It stays null unless buildTrack() runs, which tells
    // showPlayhead() that there is nothing to update.
    m_slider = nullptr;
    m_body = new QWidget(this);
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* heading = new QWidget(content);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(2);
    headingLayout->addWidget(plainLabel(musicPageText("Music"), MT::font(MT::Font::title), MT::text(), heading));
    QLabel* subtitle = plainLabel(musicPageText("Controls for any media player running on this computer."),
                                  MT::font(MT::Font::callout), MT::secondary(), heading);
    subtitle->setWordWrap(true);
    headingLayout->addWidget(subtitle);
    column->addWidget(heading);

    // The switch is tested before the track, so a disabled page offers to turn music on even if a
    // track is known.
    if (!enabled) {
        auto* off = new ModuleEmptyState(
            QStringLiteral("music.note"), musicPageText("Enable controls for any media player running on this computer."),
            musicPageText("Turn On Music Controls"), [this] { m_store.setMusicEnabled(true); }, content);
        off->setObjectName(QStringLiteral("musicOff"));
        off->setMinimumHeight(180);
        column->addWidget(off);
    } else if (!track) {
        auto* none = new ModuleEmptyState(
            QStringLiteral("music.note"),
            musicPageText("Play something in a media player. Your running player appears here."), std::nullopt, {},
            content);
        none->setObjectName(QStringLiteral("musicNothing"));
        none->setMinimumHeight(180);
        column->addWidget(none);
    } else {
        column->addWidget(buildTrack(*track, content));
    }
    // Independent of the three cases above, so an error can appear below any of them.
    if (error) {
        QLabel* problem = plainLabel(*error, MT::font(MT::Font::callout), MT::danger(), content);
        problem->setObjectName(QStringLiteral("musicError"));
        problem->setWordWrap(true);
        column->addWidget(problem);
    }
    column->addStretch(1);
    auto* scrollHolder = new QWidget(m_body);
    auto* scrollLayout = new QVBoxLayout(scrollHolder);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ModuleScroll(content, scrollHolder);
    auto* frame = new BleedFrame(scroll, ModuleScroll::sidePadding, scrollHolder);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollLayout->addWidget(frame, 1);
    outer->addWidget(scrollHolder, 1);
    // The footer stays outside the scroll area, so its controls remain in view. While music is off
    // it is omitted, as there is nothing to turn off.
    if (enabled)
        outer->addWidget(buildFooter(track));
    m_layout->addWidget(m_body);
    m_body->show();
    // The time labels are created empty, so they and the slider get their first values here.
    showPlayhead();
    updateGeometry();
}

// Builds the track block and, as a side effect, sets m_slider, m_elapsed and m_duration for
// showPlayhead() to fill in.
QWidget* MusicPanelView::buildTrack(const NowPlayingTrack& track, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("musicTrack"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(12);
    auto* glyph = new SymbolView(QStringLiteral("waveform"), 22, QuillmoorPalette::violet(), block);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* title = new MusicLine(track.title, MT::font(MT::Font::paneTitle), MT::text(), Qt::AlignHCenter, 2, block);
    title->setObjectName(QStringLiteral("musicTitle"));
    column->addWidget(title);
    auto* artist =
        new MusicLine(track.artist, MT::font(MT::Font::body), QuillmoorPalette::secondary(), Qt::AlignHCenter, 1, block);
    artist->setObjectName(QStringLiteral("musicArtist"));
    column->addWidget(artist);
    if (!track.album.isEmpty()) {
        auto* album = new MusicLine(track.album, MT::font(MT::Font::callout), QuillmoorPalette::secondary(),
                                    Qt::AlignHCenter, 1, block);
        album->setObjectName(QStringLiteral("musicAlbum"));
        column->addWidget(album);
    }
    // A fixed English label, as are the transport's.
    m_slider = new QuillmoorSlider(QStringLiteral("Playback position"), 0.05, block);
    m_slider->setObjectName(QStringLiteral("musicPlayhead"));
    // Without a positive duration a fraction cannot be turned into seconds, so the slider is
    // disabled.
    m_slider->setEnabled(track.duration > 0);
    connect(m_slider, &QuillmoorSlider::valueChanged, this, &MusicPanelView::scrubTo);
    column->addWidget(sliderSlot(m_slider));
    auto* times = new QWidget(block);
    auto* timesLayout = new QHBoxLayout(times);
    timesLayout->setContentsMargins(0, 0, 0, 0);
    m_elapsed = plainLabel(QString(), MT::font(MT::Font::caption), QuillmoorPalette::secondary(), times);
    m_elapsed->setObjectName(QStringLiteral("musicElapsed"));
    m_duration = plainLabel(QString(), MT::font(MT::Font::caption), QuillmoorPalette::secondary(), times);
    m_duration->setObjectName(QStringLiteral("musicDuration"));
    timesLayout->addWidget(m_elapsed);
    timesLayout->addStretch(1);
    timesLayout->addWidget(m_duration);
    column->addWidget(times);
    return block;
}

// Parents the footer to m_body, so it has to be called after rebuild() has created the new one.
// Without a track it holds only the button that turns music off.
QWidget* MusicPanelView::buildFooter(const std::optional<NowPlayingTrack>& track) {
    auto* footer = new QWidget(m_body);
    footer->setObjectName(QStringLiteral("musicFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(8);
    auto* off = new QuillmoorTextButton(musicPageText("Turn off music controls"), footer);
    off->setObjectName(QStringLiteral("musicTurnOff"));
    connect(off, &QAbstractButton::clicked, this, [this] { m_store.setMusicEnabled(false); });
    row->addWidget(textButtonSlot(off), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(8);
    if (track) {
        auto* transport = new QWidget(footer);
        transport->setObjectName(QStringLiteral("musicTransport"));
        auto* buttons = new QHBoxLayout(transport);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(4);
        struct Control {
            const char* name;
            QString symbol;
            QString label;  // fixed texts
            void (NowPlayingController::*action)();
        };
        const Control controls[] = {
            {"musicPrevious", QStringLiteral("backward.end.fill"), QStringLiteral("Previous track"),
             &NowPlayingController::previousTrack},
            {"musicPlayPause", track->isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
             track->isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"), &NowPlayingController::playPause},
            {"musicNext", QStringLiteral("forward.end.fill"), QStringLiteral("Next track"),
             &NowPlayingController::nextTrack},
        };
        for (const Control& control : controls) {
            // A 22-pixel symbol in a fixed 38-pixel square gives the three buttons equal size,
            // whichever symbol the middle one shows.
            auto* glyph = new SymbolView(control.symbol, 22, QuillmoorPalette::violet());
            glyph->setFixedSize(38, 38);
            QuillmoorButton* button = QuillmoorButton::row(glyph, 8, transport);
            button->setObjectName(QString::fromLatin1(control.name));
            button->setAccessibleName(control.label);
            button->setToolTip(control.label);
            // Guarded, so a click after the controller has been destroyed is ignored.
            QPointer<NowPlayingController> music(&m_store.music());
            connect(button, &QAbstractButton::clicked, this, [music, action = control.action] {
                if (music)
                    (music->*action)();
            });
            buttons->addWidget(button);
        }
        row->addWidget(transport, 0, Qt::AlignVCenter);
    }
    return footer;
}

}  // namespace quillmoor

#include "moc_music_panel_view.cpp"
