/*
 * Shows the weekly recap as a card, as a widget around that card and as a page with copy and save
 * buttons, and adds a one-line summary strip. The card measures and paints with the same layout
 * routine, where a null painter means measuring, so its reported height matches what is drawn. The
 * page reads the store again at each changed signal, passes a new card to the widget when the
 * content differs, and creates or removes its buttons as activity appears or goes. The strip knows
 * no store and acts through two callbacks.
 */
#include "app/views/inbox/weekly_recap_view.h"
#include "app/views/inbox/recap_image.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "app/platform/own_pasteboard.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "core/sessions/format.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

constexpr double kNumberSize = 22;
// At this limit 22 becomes 15.4, which numberFont rounds to 15 pixels.
constexpr double kSmallestNumberScale = 0.7;
constexpr double kNumberGap = 16;
constexpr double kLabelGap = 4;
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

QString recapText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Wrapped text from the top of `area`; drawn only with a painter. The height it takes.
double wrapped(QPainter* painter, const QRectF& area, const QString& text, const QFont& font, const QColor& colour) {
    // The huge height leaves the width as the sole limit for wrapping. The height of `area` is
    // ignored, so callers pass 0.
    const QRectF used = QFontMetricsF(font).boundingRect(QRectF(area.left(), area.top(), area.width(), 1e6),
                                                         kTextFlags, text);
    if (painter) {
        painter->setFont(font);
        painter->setPen(colour);
        // One unit more than measured, so that rounding cannot clip the last line; the returned
        // height leaves it out.
        painter->drawText(QRectF(area.left(), area.top(), area.width(), used.height() + 1), kTextFlags, text);
    }
    return used.height();
}

QFont numberFont(double size) {
    QFont font(QuillmoorTheme::family());
    // Qt accepts only pixel sizes above zero, hence the lower limit of 1.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(QFont::Light);
    return font;
}

// A labelled number: shrinks to 0.7 of its size on one line before it is cut.
double labelledNumber(QPainter* painter, const QRectF& area, const QString& value, const QColor& colour,
                      const QString& label) {
    QFont font = numberFont(kNumberSize);
    const double natural = TabularDigits::width(font, value);
    // A value 110 wide in a column of 80 gives 22 * 80 / 110 = 16 pixels. One 200 wide would need
    // a factor of 0.4 and is held at 0.7.
    if (natural > area.width() && natural > 0)
        font = numberFont(kNumberSize * std::max(kSmallestNumberScale, area.width() / natural));
    const QFontMetricsF metrics(font);
    // Taken from the full-size font even when the number shrank, so the labels of neighbouring
    // figures stay on one level.
    const double lineHeight = QFontMetricsF(numberFont(kNumberSize)).height();
    if (painter) {
        painter->setPen(colour);
        // Centres the glyph box in the line: with a line of 26, an ascent of 16 and a descent of 4
        // the baseline is at 19, and the text runs from 3 to 23.
        const double baseline = area.top() + (lineHeight + metrics.ascent() - metrics.descent()) / 2;
        // Measured again with the final font, because the 0.7 limit or the rounding to whole
        // pixels can leave the value too wide.
        if (TabularDigits::width(font, value) <= area.width()) {
            TabularDigits::draw(*painter, QPointF(area.left(), baseline), font, value);
        } else {
            painter->setFont(font);
            painter->drawText(QPointF(area.left(), baseline),
                              metrics.elidedText(value, Qt::ElideRight, area.width()));
        }
    }
    return lineHeight + kLabelGap +
           wrapped(painter, QRectF(area.left(), area.top() + lineHeight + kLabelGap, area.width(), 0), label,
                   QuillmoorTheme::font(Font::caption), QuillmoorPalette::secondary());
}

QString loadText(const WeeklyRecap& recap) {
    // No average gives an empty text, which the layout and the accessible text both take as
    // nothing to show. The peak is not tested here and goes to Format::value as it is.
    if (!recap.averageCPU)
        return {};
    return u"CPU avg "_s + Format::value(recap.averageCPU, u"%"_s, 0) + u" \u00b7 peak "_s +
           Format::value(recap.peakCPU, u"%"_s, 0);
}

}  // namespace

// ---------------------------------------------------------------- the card

QString WeeklyRecapCard::periodLabel(const WeeklyRecap& recap) {
    // One zone serves both the single-day test and the dates below, so the two cannot disagree
    // around midnight.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (recap.spansSingleDay(zone))
        //: Period of a weekly recap whose observations began today.
        return recapText("Today");
    const auto day = [&zone](double seconds) {
        // The recap counts seconds since the epoch and Qt takes milliseconds, so 1.5 becomes 1500.
        const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), zone).date();
        // The locale supplies the month's name while the order stays fixed, as in "Mar 3".
        return QLocale().toString(date, u"MMM d"_s);
    };
    return day(recap.startDate) + u" \u2013 "_s + day(recap.endDate);
}

QString WeeklyRecapCard::observedTime(double minutes) {
    // 90 gives "1.5 hours" and 45 gives "45 minutes". The unit is chosen before rounding, so 59.6
    // reads "60 minutes".
    if (minutes >= 60)
        return QString::asprintf("%.1f hours", minutes / 60);
    return QString::asprintf("%.0f minutes", minutes);
}

double WeeklyRecapCard::height(double width) const {
    // The frame's height can be 0 because layout never reads it; the content decides the result.
    return layout(nullptr, QRectF(0, 0, width, 0));
}

void WeeklyRecapCard::paint(QPainter& painter, const QRectF& frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Just the width and the corner of `frame` are used. In a taller frame the card ends where its
    // content does and the rest stays unpainted.
    const QRectF card(frame.topLeft(), QSizeF(frame.width(), height(frame.width())));
    painter.fillRect(card, QuillmoorTheme::surface());
    layout(&painter, card);
    // The border lies inside the card's square frame.
    painter.setPen(QPen(QuillmoorTheme::strongLine(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide lies half on each side of its path, so the inset of 0.5 puts the whole stroke
    // within the outermost unit of the card.
    painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

// Walks down the card with y and returns the height used, both paddings included. Steps that move
// y must stay outside the painter checks, or the measured height would no longer match the painted
// one.
double WeeklyRecapCard::layout(QPainter* painter, const QRectF& frame) const {
    const double left = frame.left() + padding;
    // A frame narrower than its two paddings gives an inner width of 0, never a negative one.
    const double inner = std::max(0.0, frame.width() - 2 * padding);
    double y = frame.top() + padding;

    // Header: the name at the left, the machine (or "Sample week") at the right.
    const QFont label = QuillmoorTheme::font(Font::sectionLabel);
    QFont machineFont = QuillmoorTheme::font(Font::caption);
    machineFont.setWeight(QFont::Medium);
    const double headerHeight = std::max(QFontMetricsF(label).height(), QFontMetricsF(machineFont).height());
    if (painter) {
        painter->setFont(label);
        painter->setPen(QuillmoorPalette::mint());
        //: Header of the weekly recap card.
        const QString name = recapText("Quillmoor");
        painter->drawText(QRectF(left, y, inner, headerHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        const double nameWidth = QFontMetricsF(label).horizontalAdvance(name);
        //: Header of the weekly recap card in demo mode, in place of the machine's name.
        const QString machine = m_demo ? recapText("Sample week") : m_machine;
        painter->setFont(machineFont);
        painter->setPen(QuillmoorPalette::secondary());
        // The machine's name gives way to the header's name: with an inner width of 280 and a name
        // 70 wide, 202 remain after the gap of 8, and a longer text is cut with an ellipsis.
        painter->drawText(QRectF(left, y, inner, headerHeight), Qt::AlignRight | Qt::AlignVCenter,
                          QFontMetricsF(machineFont).elidedText(machine, Qt::ElideRight,
                                                                std::max(0.0, inner - nameWidth - 8)));
    }
    y += headerHeight + spacing;

    y += wrapped(painter, QRectF(left, y, inner, 0), periodLabel(m_recap), QuillmoorTheme::font(Font::paneTitle),
                 QuillmoorPalette::text()) +
         spacing;

    const QFont callout = QuillmoorTheme::font(Font::callout);
    if (m_recap.hasActivity()) {
        struct Figure {
            QString value;
            QColor colour;
            QString label;
        };
        const Figure figures[] = {
            {QString::number(m_recap.completedTurns), QuillmoorPalette::mint(), u"Turns completed"_s},
            {QString::number(m_recap.attentionRequests), QuillmoorPalette::secondary(), u"Needed you"_s},
            {Format::tokens(m_recap.tokensUsed), QuillmoorPalette::violet(), u"Tokens observed"_s},
        };
        // Three equal columns with two gaps: an inner width of 280 gives (280 - 32) / 3, about
        // 82.7 each.
        const double column = std::max(0.0, (inner - 2 * kNumberGap) / 3);
        double tallest = 0;
        for (int i = 0; i < 3; ++i) {
            const QRectF area(left + i * (column + kNumberGap), y, column, 0);
            // Labels may wrap to different heights, so the tallest column decides where the rule
            // below is drawn.
            tallest = std::max(tallest,
                               labelledNumber(painter, area, figures[i].value, figures[i].colour, figures[i].label));
        }
        y += tallest + spacing;
        if (painter)
            painter->fillRect(QRectF(left, y, inner, 1), QuillmoorPalette::line());
        y += 1 + spacing;

        // One row when both texts fit with at least 12 between them, else a column.
        const QString observed = observedTime(m_recap.observedMinutes) + u" observed"_s;
        const QString load = loadText(m_recap);
        const double observedWidth = TabularDigits::width(callout, observed);
        const double loadWidth = TabularDigits::width(callout, load);
        const QFontMetricsF metrics(callout);
        // With texts of 120 and 140 the row needs 120 + 12 + 140 = 272 and fits in 280. Without a
        // load text the observed time alone has to fit.
        if (load.isEmpty() ? observedWidth <= inner : observedWidth + 12 + loadWidth <= inner) {
            if (painter) {
                painter->setPen(QuillmoorPalette::secondary());
                const double baseline = y + metrics.ascent();
                TabularDigits::draw(*painter, QPointF(left, baseline), callout, observed);
                if (!load.isEmpty())
                    TabularDigits::draw(*painter, QPointF(left + inner - loadWidth, baseline), callout, load);
            }
            y += metrics.height();
        } else {
            // Stacked, each text may wrap over the full inner width, and the load starts 4 below
            // the observed time.
            y += wrapped(painter, QRectF(left, y, inner, 0), observed, callout, QuillmoorPalette::secondary());
            if (!load.isEmpty())
                y += 4 + wrapped(painter, QRectF(left, y + 4, inner, 0), load, callout, QuillmoorPalette::secondary());
        }
    } else {
        if (painter)
            painter->fillRect(QRectF(left, y, inner, 1), QuillmoorPalette::line());
        y += 1 + spacing;
        // The chart glyph (15) beside a title and a sentence.
        constexpr double glyph = 15;
        constexpr double gap = 12;
        if (painter)
            QuillmoorSymbols::paint(*painter, QRectF(left, y + 1, glyph, glyph), u"chart.line.uptrend.xyaxis"_s,
                                    QuillmoorPalette::secondary(), glyph);
        // The texts start 15 + 12 = 27 in from the left, clear of the glyph, and their width
        // shrinks by the same amount.
        const double textLeft = left + glyph + gap;
        const double textWidth = std::max(0.0, inner - glyph - gap);
        double textY = y;
        //: Title of the weekly recap card before anything was observed.
        textY += wrapped(painter, QRectF(textLeft, textY, textWidth, 0), recapText("Nothing observed yet"),
                         QuillmoorTheme::font(Font::headline), QuillmoorPalette::text()) +
                 4;
        //: Text of the weekly recap card before anything was observed.
        textY += wrapped(painter, QRectF(textLeft, textY, textWidth, 0),
                         recapText("This fills in as your agents run while Quillmoor is open. Nothing is sent "
                                   "anywhere."),
                         callout, QuillmoorPalette::secondary());
        // The taller of the glyph and the text column ends the block.
        y = std::max(y + glyph, textY);
    }
    return y + padding - frame.top();
}

// Gives a screen reader the painted content in reading order. WeeklyRecapView::refresh also
// compares this text to notice a changed card, so a text added to the layout belongs here too.
QString WeeklyRecapCard::accessibleText() const {
    QStringList parts{recapText("Quillmoor"), m_demo ? recapText("Sample week") : m_machine, periodLabel(m_recap)};
    if (m_recap.hasActivity()) {
        parts << QString::number(m_recap.completedTurns) + u" Turns completed"_s
              << QString::number(m_recap.attentionRequests) + u" Needed you"_s
              << Format::tokens(m_recap.tokensUsed) + u" Tokens observed"_s
              << observedTime(m_recap.observedMinutes) + u" observed"_s;
        if (const QString load = loadText(m_recap); !load.isEmpty())
            parts << load;
    } else {
        parts << recapText("Nothing observed yet")
              << recapText("This fills in as your agents run while Quillmoor is open. Nothing is sent anywhere.");
    }
    // Drops empty parts, such as a machine without a name, which would otherwise leave two commas
    // in a row.
    parts.removeAll(QString());
    return parts.join(u", "_s);
}

// ---------------------------------------------------------------- card widget

WeeklyRecapCardView::WeeklyRecapCardView(QWidget* parent)
    : QWidget(parent), m_card(WeeklyRecap(), QString(), false) {
    setObjectName(u"weeklyRecapCard"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the page's layout would not ask heightForWidth, and the height would not
    // follow the wrapped texts.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WeeklyRecapCardView::setCard(const WeeklyRecapCard& card) {
    m_card = card;
    setAccessibleName(m_card.accessibleText());
    // New texts can change the height, so the layout has to ask again. The update after it covers
    // a card of unchanged size, which would otherwise not be repainted.
    updateGeometry();
    update();
}

int WeeklyRecapCardView::heightForWidth(int width) const {
    // Rounded up, since rounding 200.2 down to 200 would cut into the lower border.
    return int(std::ceil(m_card.height(width)));
}

QSize WeeklyRecapCardView::sizeHint() const {
    // A nominal width for the hint; at any other width the layout gets the height from
    // heightForWidth.
    constexpr int width = 360;
    return {width, heightForWidth(width)};
}

void WeeklyRecapCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_card.paint(painter, QRectF(rect()));
}

// ---------------------------------------------------------------- the page

WeeklyRecapView::WeeklyRecapView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(u"weeklyRecap"_s);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(20);
    // Starts with an empty heading, which refresh fills in at the end of the constructor.
    m_header = new PaneHeader(PaneHeading{}, nullptr, column);
    columnLayout->addWidget(m_header);
    m_card = new WeeklyRecapCardView(column);
    columnLayout->addWidget(m_card);
    //: Note under the card of the weekly recap page.
    auto* note = new QLabel(recapText("This recap covers observations from the last seven days. Activity while "
                                      "Quillmoor was closed or disconnected is not included."),
                            column);
    note->setWordWrap(true);
    note->setFont(QuillmoorTheme::font(Font::callout));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QuillmoorPalette::secondary());
    note->setPalette(palette);
    columnLayout->addWidget(note);
    columnLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(new ModuleScroll(column, this), 1);
    // Sits outside the scrolling column, so the buttons stay in view. The row is empty until
    // refresh finds activity.
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    layout->addLayout(m_actions);

    connect(&m_store, &QuillmoorStore::changed, this, &WeeklyRecapView::refresh);
    refresh();
}

void WeeklyRecapView::refresh() {
    const bool demo = m_store.demoMode();
    //: Title of the weekly recap page.
    m_header->setHeading({recapText("Weekly recap"),
                          demo ? recapText("Sample recap \u00b7 demo activity is kept separate")
                               : recapText("Observed locally while Quillmoor was connected")});
    const QString machine = m_store.snapshot() ? m_store.snapshot()->machine.hostname : m_store.sourceName();
    const WeeklyRecapCard card(m_store.recap(), machine, demo);
    // The recap alone does not hold the machine's name or the demo label, and the text alone shows
    // rounded values, so both are compared. When both match, the widget is neither laid out nor
    // painted again.
    if (!(m_card->card().recap() == card.recap()) || m_card->accessibleName() != card.accessibleText())
        m_card->setCard(card);

    // Without activity the row is empty: no disabled buttons.
    const bool active = m_store.recap().hasActivity();
    // A set m_copy means the buttons exist, so the row is touched only when activity starts or
    // ends and repeated calls add no second pair.
    if (active == (m_copy != nullptr))
        return;
    if (active) {
        //: Button of the weekly recap page.
        m_copy = QuillmoorButton::action(recapText("Copy image"), false, false, this);
        m_copy->setSymbol(u"doc.on.doc"_s);
        m_copy->setObjectName(u"recapCopyImage"_s);
        connect(m_copy, &QAbstractButton::clicked, this, &WeeklyRecapView::copyImage);
        //: Button of the weekly recap page; asks where to save the image.
        m_save = QuillmoorButton::action(recapText("Save image\u2026"), false, false, this);
        m_save->setSymbol(u"square.and.arrow.up"_s);
        m_save->setObjectName(u"recapSaveImage"_s);
        connect(m_save, &QAbstractButton::clicked, this, [this] { exportRecap(m_store); });
        m_actions->addWidget(m_copy);
        m_actions->addWidget(m_save);
        m_actions->addStretch(1);
    } else {
        retireLayoutItems(m_actions);
        // Cleared together with the row; a pointer left set would make the next refresh believe
        // that the buttons are still there.
        m_copy = nullptr;
        m_save = nullptr;
    }
}

void WeeklyRecapView::copyImage() {
    const QImage image = recapImage(m_store);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Tested before the clipboard is cleared, so a failed drawing leaves its content alone.
    if (image.isNull() || !clipboard)
        return;
    // Counted before the write so that the write's own change is seen.
    (void)OwnPasteboard::currentChangeCount();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setImage(image, QClipboard::Clipboard);
    // Must follow the clear and the write, so that the recorded count includes both changes and
    // marks them as the app's own.
    OwnPasteboard::changeCount() = OwnPasteboard::currentChangeCount();
}

// ---------------------------------------------------------------- summary strip

WeeklySummaryRow::WeeklySummaryRow(const QString& line, std::function<void()> onRecap, std::function<void()> onDismiss,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"weeklySummaryRow"_s);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    m_line = new QLabel(this);
    // As plain text, a line containing "<" is shown as it is and never read as markup.
    m_line->setTextFormat(Qt::PlainText);
    m_line->setFont(QuillmoorTheme::font(Font::caption));
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText, QuillmoorTheme::secondary());
    m_line->setPalette(palette);
    // Keeps the whole line readable when the label is too narrow to show it.
    m_line->setToolTip(line);
    m_line->setMinimumWidth(0);
    // The length of the text is ignored as a width request, so a long line is cut at the label's
    // edge instead of widening the strip or pushing the buttons out.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_line->setText(line);
    layout->addWidget(m_line, 1);
    layout->addSpacing(8);
    //: Button of the weekly summary strip.
    auto* open = new QuillmoorTextButton(recapText("Open recap"), this);
    // The callback moves into the lambda and lives as long as the connection. An empty one is
    // allowed and makes the click do nothing; the same holds for the dismiss button.
    connect(open, &QAbstractButton::clicked, this, [onRecap = std::move(onRecap)] {
        if (onRecap)
            onRecap();
    });
    layout->addWidget(open);
    auto* dismiss = QuillmoorButton::icon(u"xmark"_s, 20, this);
    //: Accessible name and help of the button that hides the weekly summary strip.
    dismiss->setAccessibleName(recapText("Dismiss"));
    dismiss->setToolTip(recapText("Dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    layout->addWidget(dismiss);
}

}  // namespace quillmoor

#include "moc_weekly_recap_view.cpp"
