/*
 * Shows what the screen recorder is doing as a small card: a live status line, a result, a
 * failure, or an offer to finish a timelapse. The controller holds the state; a state change runs
 * rebuild(), which throws the contents away and builds those for the new state, while a change of
 * elapsed time runs refreshRow(), which just updates the line's text. Buttons call back into the
 * controller and do not change the card themselves. m_row points at the live line and is null
 * whenever the present contents have none.
 */
#include "app/views/recording/screen_recording_status.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include "app/controllers/recording/screen_recording_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "core/foundation/count_text.h"
#include "core/foundation/paths.h"
#include "core/foundation/elapsed_format.h"

namespace quillmoor {

namespace {

namespace RecordingTheme = QuillmoorTheme;

QString recordingCardText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// A label in a scrolling area no taller than `maximum`, so a long text never grows the card.
QScrollArea* recordingScrolledText(QWidget* content, int maximum, QWidget* parent) {
    // The content is handed over by setWidget(), after which the area owns and deletes it; callers
    // can therefore create it without a parent.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // Gives the content the viewport's width, which word wrapping needs; the height beyond the
    // maximum is then reached by scrolling.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    area->setMaximumHeight(maximum);
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches this filling on for the widget it receives. Set
    // earlier, it would be undone and the content would paint a solid background over the card.
    content->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Maximum in height keeps a short text at its own size instead of stretching up to the cap.
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    return area;
}

}  // namespace

// One status line: the symbol, then the text in the callout font with digits of equal
// width, in the text colour; spoken as one element.
class ScreenRecordingStatusRow : public QWidget {
public:
    ScreenRecordingStatusRow(const QString& symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol) {
        setObjectName(QStringLiteral("screenRecordingStatusRow"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        // An unchanged text costs neither a repaint nor a changed accessible name, so a screen
        // reader is not told the same thing twice.
        if (text == m_text)
            return;
        m_text = text;
        // The text is painted and not held in a label, so the accessible name is the way assistive
        // tools get to read it.
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        const QFont font = RecordingTheme::font(RecordingTheme::Font::callout);
        // Symbol, a gap of 6, then the text, rounded up so the last digit is not cut: a glyph of
        // 12 and a text of 100.3 give 119. The gap must match the one in paintEvent().
        return QSize(int(std::ceil(glyph() + 6 + TabularDigits::width(font, m_text))),
                     std::max(int(glyph()), QFontMetrics(font).height()) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = glyph();
        QuillmoorSymbols::paint(painter, QRectF(0, (height() - side) / 2, side, side), m_symbol,
                                RecordingTheme::text(), side);
        const QFont font = RecordingTheme::font(RecordingTheme::Font::callout);
        painter.setFont(font);
        painter.setPen(RecordingTheme::text());
        const QFontMetricsF metrics(font);
        // Text is drawn from its baseline, so the line box is centred first and the ascent added:
        // in a row 20 high, metrics of height 15 and ascent 12 give 2.5 + 12 = 14.5.
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        TabularDigits::draw(painter, QPointF(side + 6, baseline), font, m_text);
    }

private:
    // The symbol is as large as the callout font, and sizing and painting both take it from here
    // so they cannot drift apart.
    static double glyph() { return RecordingTheme::pixelSize(RecordingTheme::Font::callout); }

    QString m_symbol;
    QString m_text;
};

ScreenRecordingStatus::ScreenRecordingStatus(ScreenRecordingController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("screenRecordingStatus"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // Elapsed time changes often, so it gets the cheap path; rebuilding each time would replace
    // the widgets under the pointer and a screen reader's focus.
    connect(&m_controller, &ScreenRecordingController::elapsedChanged, this, &ScreenRecordingStatus::refreshRow);
    connect(&m_controller, &ScreenRecordingController::stateChanged, this, &ScreenRecordingStatus::rebuild);
    rebuild();
}

// Gives the videos folder relative to home when it lies inside it: with home /home/user,
// /home/user/Videos becomes Videos. Otherwise the full path is returned, also when the folder is
// home itself.
QString ScreenRecordingStatus::moviesFolderName() {
    const QString folder = QDir::cleanPath(paths::moviesDirectory());
    const QString home = QDir::cleanPath(paths::home());
    // The added slash stops /home/user2/Videos from counting as inside /home/user, and the 1 added
    // below skips that same slash.
    if (folder.startsWith(home + u'/'))
        return folder.mid(home.size() + 1);
    return folder;
}

// Empty while a result, a failure or the offer is shown, since those have no status row.
QString ScreenRecordingStatus::statusText() const {
    return m_row ? m_row->text() : QString();
}

QSize ScreenRecordingStatus::sizeHint() const {
    return m_layout->sizeHint();
}

// Builds the line for a running recording from the controller's current figures. Both rebuild()
// and refreshRow() use it, so the first text and later updates have the same form. Without an
// elapsed time it is empty.
QString ScreenRecordingStatus::recordingLine() const {
    const std::optional<qint64> seconds = m_controller.elapsedSeconds();
    if (!seconds)
        return {};
    const QString elapsed = ElapsedFormat::text(double(*seconds), false);
    if (const std::optional<TimelapseProgress>& timelapse = m_controller.timelapse()) {
        // The length of the finished video so far, not of the capture: 240 kept frames at 24 per
        // second are 10 seconds. A negative count is held at 0.
        const QString video = ElapsedFormat::text(
            double(std::max<qint64>(0, timelapse->keptFrames)) / double(timelapse->plan.framesPerSecond()), false);
        //: The running timelapse: elapsed time, frames kept, the length of video they make.
        return countText("Quillmoor", "Timelapse · %1 · %n frame(s) · %2 of video", timelapse->keptFrames)
            .arg(elapsed, video);
    }
    //: The running video recording; the elapsed time follows.
    return recordingCardText("Screen recording · ") + elapsed;
}

void ScreenRecordingStatus::refreshRow() {
    // Elapsed changes may arrive while the card shows something without a row; they are then
    // ignored.
    if (m_row)
        m_row->setText(recordingLine());
}

void ScreenRecordingStatus::rebuild() {
    // Cleared before the old widgets are retired, so that neither refreshRow() nor statusText()
    // can reach a row on its way out. Only statusRow below sets it again.
    m_row = nullptr;
    // A button's click can change the state and lead back here while that button is still sending
    // its signal, so the old widgets must not simply be deleted on the spot.
    retireLayoutItems(m_layout);
    // Lifts the cap left by an earlier saved or failed result; otherwise it would also bind states
    // that set none.
    setMaximumHeight(QWIDGETSIZE_MAX);
    const ScreenRecordingState& state = m_controller.state();
    const bool timelapse = m_controller.timelapse().has_value();
    // Creates the row and stores it in m_row, which is what makes the state's line open to later
    // updates.
    const auto statusRow = [this](const QString& text, const QString& symbol) {
        m_row = new ScreenRecordingStatusRow(symbol, this);
        m_row->setText(text);
        m_layout->addWidget(m_row);
    };
    const auto dismissButton = [this](const QString& spoken, std::function<void()> act) {
        QuillmoorButton* button = QuillmoorButton::icon(QStringLiteral("xmark"), 28, this);
        button->setAccessibleName(spoken);
        button->setToolTip(spoken);
        // The action is moved into the connection and lives as long as the button does, well past
        // this call.
        connect(button, &QAbstractButton::clicked, this, [act = std::move(act)] { act(); });
        return button;
    };
    const auto actionButton = [this](const QString& title, const QString& name, std::function<void()> act) {
        QuillmoorButton* button = QuillmoorButton::action(title, false, false, this);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this, [act = std::move(act)] { act(); });
        return button;
    };
    // The click handlers run after this function has returned. Capturing this reference binds them
    // to the controller itself and not to a local variable, so the controller has to outlive the
    // buttons.
    ScreenRecordingController& controller = m_controller;
    if (state.is<ScreenRecordingState::Starting>()) {
        statusRow(timelapse ?
                            //: Status card while a timelapse starts.
                            recordingCardText("Starting timelapse…")
                            //: Status card while a video recording starts.
                            : recordingCardText("Starting screen recording…"),
                  QStringLiteral("record.circle"));
    } else if (state.is<ScreenRecordingState::Recording>()) {
        // Uses the same text as the updates, so the row is filled at once and does not wait for
        // the next change of elapsed time.
        statusRow(recordingLine(), QStringLiteral("record.circle.fill"));
    } else if (state.is<ScreenRecordingState::Stopping>()) {
        statusRow(timelapse ?
                            //: Status card while a timelapse is compiled.
                            recordingCardText("Making timelapse…")
                            //: Status card while a video recording is saved.
                            : recordingCardText("Saving screen recording…"),
                  QStringLiteral("hourglass"));
    } else if (const auto* saved = state.as<ScreenRecordingState::Saved>()) {
        // The default text names the real folder; it is shown as written.
        const QString text = saved->notice.value_or(QStringLiteral("Screen recording saved in ") + moviesFolderName());
        // Created without a parent because the scroll area below takes it over.
        QLabel* label = plainLabel(text, RecordingTheme::font(RecordingTheme::Font::caption), RecordingTheme::accent(),
                                   nullptr);
        // The failure text and the unfinished offer carry this name too, so whichever result is
        // shown can be found by one name.
        label->setObjectName(QStringLiteral("screenRecordingResultText"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // About 30 high at most; a longer notice scrolls inside this space and the buttons below
        // stay in place.
        m_layout->addWidget(recordingScrolledText(label, 30, this));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        //: Status card button; opens the file manager at the saved movie.
        row->addWidget(actionButton(recordingCardText("Show in Folder"), QStringLiteral("screenRecordingReveal"),
                                    [&controller] { controller.revealOutput(); }),
                       0, Qt::AlignVCenter);
        // Takes up the free width and so pushes the dismiss button to the far edge.
        row->addStretch(1);
        //: Accessibility label of the status card's dismiss button.
        row->addWidget(dismissButton(recordingCardText("Dismiss recording result"),
                                     [&controller] { controller.dismissResult(); }),
                       0, Qt::AlignVCenter);
        m_layout->addLayout(row);
        setMaximumHeight(savedMaximumHeight);
    } else if (const auto* failed = state.as<ScreenRecordingState::Failed>()) {
        // Symbol and text share one widget so that they scroll together; it has no parent because
        // the scroll area takes it over.
        auto* message = new QWidget;
        auto* line = new QHBoxLayout(message);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel* glyph = new QLabel(message);
        // Drawn for the pixel ratio of the screen the card is on at this moment, so the symbol is
        // sharp on dense displays. It is a fixed image and is made again with the next rebuild.
        glyph->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(
            QStringLiteral("exclamationmark.triangle"), RecordingTheme::pixelSize(RecordingTheme::Font::caption),
            RecordingTheme::danger(), devicePixelRatioF())));
        glyph->setAlignment(Qt::AlignTop);
        QLabel* text = plainLabel(failed->message, RecordingTheme::font(RecordingTheme::Font::caption),
                                  RecordingTheme::danger(), message);
        text->setObjectName(QStringLiteral("screenRecordingResultText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        line->addWidget(glyph, 0, Qt::AlignTop);
        // The stretch gives the text all the width the symbol leaves, which is the width it wraps
        // to.
        line->addWidget(text, 1);
        m_layout->addWidget(recordingScrolledText(message, 42, this));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // At most one action is offered, and permission comes first: a failure that needs it shows
        // the settings button even if a partial file was kept. With neither, the dismiss button
        // stands alone.
        if (failed->needsPermission) {
            //: Status card button; opens the settings that allow screen recording.
            row->addWidget(actionButton(recordingCardText("System Settings"),
                                        QStringLiteral("screenRecordingPermission"),
                                        [&controller] { controller.openPermissionSettings(); }),
                           0, Qt::AlignVCenter);
        } else if (failed->recoveryURL) {
            //: Status card button; opens the file manager at the kept partial movie.
            row->addWidget(actionButton(recordingCardText("Show partial file"), QStringLiteral("screenRecordingReveal"),
                                        [&controller] { controller.revealOutput(); }),
                           0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        row->addWidget(dismissButton(recordingCardText("Dismiss recording result"),
                                     [&controller] { controller.dismissResult(); }),
                       0, Qt::AlignVCenter);
        m_layout->addLayout(row);
        setMaximumHeight(failedMaximumHeight);
    } else if (const std::optional<TimelapseManifest>& unfinished = m_controller.unfinished()) {
        //: Status card offer after a launch that left a timelapse uncompiled.
        QLabel* label = plainLabel(countText("Quillmoor", "An unfinished timelapse has %n frame(s).", unfinished->frameCount),
                                   RecordingTheme::font(RecordingTheme::Font::caption), RecordingTheme::secondary(),
                                   this);
        label->setObjectName(QStringLiteral("screenRecordingResultText"));
        label->setWordWrap(true);
        // This offer is the last case tested, so it waits behind a running recording, a result or
        // a failure and appears when none of them applies.
        m_layout->addWidget(label);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        //: Status card button; compiles the unfinished timelapse.
        row->addWidget(actionButton(recordingCardText("Finish timelapse"), QStringLiteral("screenRecordingFinish"),
                                    [&controller] { controller.finishUnfinishedTimelapse(); }),
                       0, Qt::AlignVCenter);
        // Not now clears the controller's unfinished entry, so a later rebuild has no offer to
        // show.
        row->addStretch(1);
        //: Accessibility label of the button that hides the unfinished-timelapse offer.
        row->addWidget(dismissButton(recordingCardText("Not now"), [&controller] { controller.setUnfinished({}); }),
                       0, Qt::AlignVCenter);
        m_layout->addLayout(row);
    }
    // The contents and the height cap may have changed, so the parent's layout has to ask for the
    // size again. When no case applied, the layout is empty and the card asks for no room of its
    // own.
    updateGeometry();
}

}  // namespace quillmoor

#include "moc_screen_recording_status.cpp"
