/*
 * Mirrors the notice the run monitor currently shows. The monitor's changed signal leads to
 * refresh, which copies the notice into m_notice and fills the labels and buttons from the static
 * text functions; these depend only on the notice passed in. Clicks go straight to the monitor's
 * perform and dismiss, and nothing is updated here until changed arrives. Becoming visible asks
 * the monitor to recheck.
 */
#include "app/views/sources/run_notice_line.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

// The comment is passed as Qt's disambiguation, which is part of the lookup key, so adding or
// changing one selects a different translation entry.
QString noticeLineText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

QString problemName(RunMonitor::UpdateProblem problem) {
    switch (problem) {
    case RunMonitor::UpdateProblem::loginItem:
        return noticeLineText("Open at Login");
    case RunMonitor::UpdateProblem::statusLine:
        return noticeLineText("Status line helper");
    case RunMonitor::UpdateProblem::approvalHook:
        return noticeLineText("Approval hook");
    case RunMonitor::UpdateProblem::sessions:
        return noticeLineText("Reading sessions");
    }
    // Reached only by a value outside the cases above. Leaving out a default lets the compiler
    // warn when a new enumerator has no name here.
    return {};
}

// Only a count of exactly 1 takes the singular, so zero reads "0 minutes". The number is written
// in the user's locale, including any digit grouping.
QString unitText(qint64 count, const char* one, const char* many) {
    return noticeLineText(count == 1 ? one : many).arg(QLocale().toString(count));
}

// A symbol in the quiet text-button chrome.
class SymbolTextButton : public ChromeButtonBase {
public:
    SymbolTextButton(const QString& symbol, QWidget* parent) : ChromeButtonBase(parent), m_symbol(symbol) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const double glyph = QuillmoorTheme::pixelSize(QuillmoorTheme::Font::caption);
        const QSizeF size = QuillmoorTextChrome::size({glyph, glyph});
        // Rounded up, because the size policy is fixed and a fractional size cut down would leave
        // the chrome too little room.
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chrome hands the callback its area and colour, so the glyph is drawn in the colour
        // chosen for the current button state instead of a fixed one.
        QuillmoorTextChrome::paint(painter, QRectF(rect()), chromeState(),
                                   [this](QPainter& p, const QRectF& area, const QColor& color) {
                                       QuillmoorSymbols::paint(p, area, m_symbol, color,
                                                               QuillmoorTheme::pixelSize(QuillmoorTheme::Font::caption));
                                   });
    }

private:
    QString m_symbol;
};

}  // namespace

RunNoticeLine::RunNoticeLine(RunMonitor& monitor, QWidget* parent) : QWidget(parent), m_monitor(monitor) {
    setObjectName(QStringLiteral("runNoticeLine"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // All content sits in this inner widget so that refresh can hide it while the outer one stays
    // visible. If the outer widget were hidden itself, opening the panel would bring no showEvent
    // and the recheck there would not run.
    m_line = new QWidget(this);
    outer->addWidget(m_line);

    auto* row = new QHBoxLayout(m_line);
    row->setContentsMargins(0, 0, 0, bottomPadding);
    row->setSpacing(spacing);

    m_symbol = new QLabel(m_line);
    m_symbol->setAccessibleName(QString());
    m_symbol->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* texts = new QWidget(m_line);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Notices quote what failed (hosts, commands, errors): shown as written.
    m_title = new QLabel(texts);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::callout));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, QuillmoorTheme::text());
    m_title->setPalette(titlePalette);
    m_detail = new QLabel(texts);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::caption));
    QPalette detailPalette = m_detail->palette();
    detailPalette.setColor(QPalette::WindowText, QuillmoorTheme::secondary());
    m_detail->setPalette(detailPalette);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // The first line of text sits level with the buttons' labels.
    const int buttonHeight = int(QuillmoorTextChrome::minimumHeight);
    const int lineHeight = QFontMetrics(m_title->font()).height();
    // With a button height of 24 and a line height of 18, the texts start 3 pixels down. A line
    // taller than the button gives 0 instead of a negative margin.
    texts->setContentsMargins(0, std::max(0, (buttonHeight - lineHeight) / 2), 0, 0);
    row->addWidget(texts, 1, Qt::AlignTop);

    m_action = new QuillmoorTextButton(QString(), m_line);
    connect(m_action, &QAbstractButton::clicked, &m_monitor, &RunMonitor::perform);
    row->addWidget(m_action, 0, Qt::AlignTop);

    auto* dismiss = new SymbolTextButton(QStringLiteral("xmark"), m_line);
    connect(dismiss, &QAbstractButton::clicked, &m_monitor, &RunMonitor::dismiss);
    // Kept as a plain QWidget because the button's class is local to this source file and the
    // header cannot name it.
    m_dismiss = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);

    connect(&m_monitor, &RunMonitor::changed, this, &RunNoticeLine::refresh);
    // The signal reports later changes only, so a notice that already exists is picked up here.
    refresh();
}

void RunNoticeLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A notice whose cause went away while the panel was closed leaves now.
    m_monitor.recheck();
}

void RunNoticeLine::refresh() {
    // This is a copy, so the reference taken below and the notice() accessor do not depend on the
    // monitor keeping its own object unchanged.
    m_notice = m_monitor.shown();
    if (!m_notice) {
        m_line->hide();
        updateGeometry();
        return;
    }
    const RunMonitor::Notice& notice = *m_notice;
    const int glyph = QuillmoorTheme::pixelSize(QuillmoorTheme::Font::caption);
    m_symbol->setPixmap(QPixmap::fromImage(
        QuillmoorSymbols::image(symbol(notice), glyph, QuillmoorTheme::secondary(), devicePixelRatioF())));
    // The label is as tall as a button or one title line, whichever is larger. QLabel centres its
    // pixmap vertically by default, which puts the symbol level with the first line of the title.
    m_symbol->setFixedSize(glyph, std::max(int(QuillmoorTextChrome::minimumHeight),
                                           QFontMetrics(QuillmoorTheme::font(QuillmoorTheme::Font::callout)).height()));
    m_title->setText(title(notice));
    const auto detailText = detail(notice);
    m_detail->setText(detailText.value_or(QString()));
    m_detail->setVisible(detailText.has_value());
    // One element for both texts.
    m_title->setAccessibleName(detailText ? QString(title(notice) + QStringLiteral(", ") + *detailText) : title(notice));
    const auto actionText = action(notice);
    m_action->setText(actionText.value_or(QString()));
    m_action->setVisible(actionText.has_value());
    m_action->updateGeometry();
    // The button has no text, so the same wording serves as its accessible name and its tooltip.
    m_dismiss->setAccessibleName(dismissLabel(notice));
    m_dismiss->setToolTip(dismissLabel(notice));
    m_line->show();
    updateGeometry();
}

QString RunNoticeLine::symbol(const RunMonitor::Notice& notice) {
    switch (notice.kind) {
    case RunMonitor::Notice::Kind::afterUpdate:
        return QStringLiteral("wrench.and.screwdriver");
    case RunMonitor::Notice::Kind::loginItem:
        return QStringLiteral("power");
    case RunMonitor::Notice::Kind::crashed:
        break;
    }
    return QStringLiteral("exclamationmark.triangle");
}

// The crash text is the final return, reached when no case above has returned. A login item
// problem other than turnedOff gets the wording about waiting for an OK.
QString RunNoticeLine::title(const RunMonitor::Notice& notice) {
    switch (notice.kind) {
    case RunMonitor::Notice::Kind::afterUpdate:
        return noticeLineText("Something stopped working after the system update");
    case RunMonitor::Notice::Kind::loginItem:
        return notice.loginItem == LoginItemWatch::Problem::turnedOff
                   ? noticeLineText("Open at Login is off, so Quillmoor won’t open after a restart")
                   : noticeLineText("Open at Login is waiting for your OK in your desktop’s startup settings");
    case RunMonitor::Notice::Kind::crashed:
        break;
    }
    //: Panel line after a crash. The placeholder is a spelled-out duration, such as 2 hours, 10 minutes.
    return noticeLineText("Quillmoor stopped unexpectedly. Sessions weren’t watched for %1.").arg(duration(notice.seconds));
}

std::optional<QString> RunNoticeLine::detail(const RunMonitor::Notice& notice) {
    if (notice.kind != RunMonitor::Notice::Kind::afterUpdate)
        return std::nullopt;
    QStringList names;
    for (const RunMonitor::UpdateProblem problem : notice.problems)
        names << problemName(problem);
    // The locale supplies the separators and keeps the order of the list: two names in English
    // read "Open at Login and Approval hook".
    return QLocale().createSeparatedList(names);
}

// Names the button; the click calls RunMonitor::perform whatever the label says. After an update
// the approval hook decides alone: a status line problem gives "Repair", but together with an
// approval hook problem it gives "Review changes…". A crash offers no action, and refresh then
// hides the button.
std::optional<QString> RunNoticeLine::action(const RunMonitor::Notice& notice) {
    switch (notice.kind) {
    case RunMonitor::Notice::Kind::afterUpdate:
        return notice.problems.contains(RunMonitor::UpdateProblem::approvalHook) ? noticeLineText("Review changes…")
                                                                                : noticeLineText("Repair");
    case RunMonitor::Notice::Kind::loginItem:
        return notice.loginItem == LoginItemWatch::Problem::turnedOff ? noticeLineText("Turn On") : noticeLineText("Check Again");
    case RunMonitor::Notice::Kind::crashed:
        break;
    }
    return std::nullopt;
}

QString RunNoticeLine::dismissLabel(const RunMonitor::Notice& notice) {
    return notice.kind == RunMonitor::Notice::Kind::loginItem ? noticeLineText("Don’t remind me") : noticeLineText("Dismiss");
}

// Works in whole minutes, rounded down: 7800 seconds are 130 minutes and read "2 hours, 10
// minutes", while 59 seconds read "0 minutes".
QString RunNoticeLine::duration(double seconds) {
    // Infinite, NaN, zero and negative spans count as 0 minutes. The finite check has to come
    // before the cast, since converting NaN or infinity to an integer is undefined.
    const qint64 minutesTotal = std::isfinite(seconds) && seconds > 0 ? qint64(seconds / 60) : 0;
    const qint64 days = minutesTotal / 1440;
    const qint64 hours = minutesTotal / 60 % 24;
    const qint64 minutes = minutesTotal % 60;
    const QString dayText = unitText(days, "%1 day", "%1 days");
    const QString hourText = unitText(hours, "%1 hour", "%1 hours");
    const QString minuteText = unitText(minutes, "%1 minute", "%1 minutes");
    // The largest unit that is not zero and the one below it; zero units are left out.
    QStringList parts;
    // Minutes are never shown beside days: 1450 minutes are 1 day, 0 hours and 10 minutes, and
    // read just "1 day".
    if (days > 0) {
        parts << dayText;
        if (hours > 0)
            parts << hourText;
    } else if (hours > 0) {
        parts << hourText;
        if (minutes > 0)
            parts << minuteText;
    } else {
        // Zero minutes are still written, so the result is never empty.
        parts << minuteText;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace quillmoor

#include "moc_run_notice_line.cpp"
