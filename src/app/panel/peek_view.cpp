/*
 * Shows the hover peek: one line per listed session, with Deny and Allow under those that have a
 * pending approval request. refresh() pulls everything from the Sources callbacks, rebuilds the
 * rows and then places the hidden accessibility buttons, so the view changes its content only when
 * refreshed. Painting, hit testing and the hidden buttons all take their positions from layout()
 * and buttonRect(), which keeps what is seen and what is pressed in step. Mouse releases and
 * accessibility clicks both end in answer(), which checks that the request has been shown long
 * enough and that the choice is permitted before it calls decide.
 */
#include "app/panel/peek_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include "app/ui/agent_mark.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/approval_key_map.h"
#include "core/approvals/card_arming.h"
#include "core/foundation/count_text.h"
#include "core/shortcuts/key_codes.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// Looks strings up under the fixed "Quillmoor" context, so translations must be filed there and
// not under the class name.
QString peekText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

constexpr double kPadLeft = 12;
constexpr double kPadTop = 4;
// The button plus a gap of 4 below it, before the next row.
constexpr double kActionsHeight = PeekView::buttonHeight + 4;

QFont captionFont(QFont::Weight weight) {
    QFont font = T::font(T::Font::caption);
    font.setWeight(weight);
    return font;
}

// QAbstractButton leaves paintEvent pure virtual, so the empty override is needed to create one at
// all; PeekView does the drawing.
class AnswerButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The same text is measured in buttonRect() and drawn in paintEvent(); if the two differed, the
// glyphs would no longer fit their button.
QString keys(bool allow) {
    return KeyCodes::linuxText(allow ? u"⌘↩" : u"⌘⌫");
}

}  // namespace

PeekView::PeekView(Sources sources, QWidget* parent) : QWidget(parent), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("peekView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::ArrowCursor);
}

// Each source may be empty: the inbox then counts as empty and the times as 0. Ages use `now`,
// while the guard interval runs on `uptime`, so the two must not be swapped.
void PeekView::refresh() {
    const Inbox inbox = m_sources.inbox ? m_sources.inbox() : Inbox();
    const double now = m_sources.now ? m_sources.now() : 0;
    const double uptime = m_sources.uptime ? m_sources.uptime() : 0;
    QList<Row> rows;
    QHash<QString, double> shown;
    for (const InboxItem& item : inbox.peekRows(listed)) {
        Row row{item, {}, {}, std::nullopt};
        // Without a matching request the row still shows, with the item's own detail as its label
        // and no buttons.
        if (item.section == InboxItem::Section::needsYou && m_sources.approval)
            row.request = m_sources.approval(item.id, item.agent);
        switch (item.section) {
        case InboxItem::Section::needsYou:
            row.label = row.request ? row.request->toolName : item.detail;
            row.detail = row.request ? row.request->summary : QString();
            break;
        case InboxItem::Section::failed:
            row.label = peekText("failed");
            row.detail = item.detail;
            break;
        case InboxItem::Section::finished:
            row.label = peekText("finished");
            row.detail = item.detail;
            break;
        case InboxItem::Section::stopped:
            row.label = peekText("stopped");
            row.detail = Inbox::age(item.at, now, QLocale());
            break;
        case InboxItem::Section::working:
            row.label = peekText("working");
            row.detail = Inbox::age(item.at, now, QLocale());
            break;
        }
        // Keeps the time a request was first shown. One first seen at uptime 100 still has 100
        // after a refresh at 105, so refreshing does not restart its guard. A request that leaves
        // the rows is forgotten and starts afresh if it comes back.
        if (row.request)
            shown.insert(row.request->id, m_shownAt.value(row.request->id, uptime));
        rows.append(std::move(row));
    }
    // Rows must be replaced before syncButtons(), which reads them for both the button list and
    // the geometry.
    m_rows = std::move(rows);
    m_shownAt = std::move(shown);
    // Counts beyond the listed rows; the difference feeds the overflow line.
    m_total = inbox.peekCount();
    setAccessibleName(accessibleLabel());
    syncButtons();
    update();
}

// Gives the shortcut as a spoken name for screen readers, in place of the glyphs painted on the
// button.
QString PeekView::keyHint(bool allow) {
    using Key = ApprovalChord::Key;
    const ApprovalChord chord(allow ? Key::returnKey() : Key::deleteKey(),
                              ApprovalChord::Modifiers(ShortcutModifiers::command));
    return chord.spokenName();
}

// The answers are painted; these invisible buttons over them give screen readers a
// button each, with its hint and its press action. The pointer goes to the peek itself.
void PeekView::syncButtons() {
    // Deny comes before Allow, as on screen. Requests in rows 0 and 2 give four entries: deny 0,
    // allow 0, deny 2, allow 2.
    QList<std::pair<qsizetype, bool>> wanted;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (!m_rows.at(row).request)
            continue;
        wanted.append({row, false});
        wanted.append({row, true});
    }
    // Existing buttons are reused and only the surplus or shortfall is deleted or created, so a
    // refresh that leaves the number of requests unchanged keeps the same objects.
    while (m_buttons.size() > wanted.size())
        delete m_buttons.takeLast();
    while (m_buttons.size() < wanted.size()) {
        auto* button = new AnswerButton(this);
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setFocusPolicy(Qt::NoFocus);
        button->show();
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Row and choice are read at click time, because a reused button may stand for a
            // different row than when it was connected.
            const qsizetype row = button->property("peekRow").toLongLong();
            const bool allow = button->property("peekAllow").toBool();
            if (!allow || allowEnabled(row))
                answer(row, allow ? ApprovalDecision::Choice::allow : ApprovalDecision::Choice::deny);
        });
        m_buttons.append(button);
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        QAbstractButton* button = m_buttons.at(i);
        const auto [row, allow] = wanted.at(i);
        button->setProperty("peekRow", row);
        button->setProperty("peekAllow", allow);
        button->setObjectName(allow ? QStringLiteral("peekAllow") : QStringLiteral("peekDeny"));
        button->setText(allow ? peekText("Allow") : peekText("Deny"));
        button->setAccessibleName(button->text());
        button->setAccessibleDescription(keyHint(allow));
        button->setEnabled(!allow || allowEnabled(row));
        // Rounds outwards to whole pixels, so the button covers all of the painted shape.
        button->setGeometry((allow ? allowRect(row) : denyRect(row)).toAlignedRect());
    }
}

// With 7 sessions in total and 4 rows the text says +3; when every session is listed it is empty
// and no line is drawn.
QString PeekView::overflowText() const {
    if (m_rows.size() >= m_total)
        return {};
    return peekText("+%1 more · click to open").arg(m_total - m_rows.size());
}

QString PeekView::accessibleLabel() const {
    return countText("Quillmoor", "Peek: %n session(s)", m_total);
}

// Returns one entry per row in the order of m_rows, so an index serves both lists. The first row
// starts at 4; a row with a request pushes the next one down by kActionsHeight as well, while
// other rows leave actionsTop unset.
QList<PeekView::Layout> PeekView::layout() const {
    QList<Layout> result;
    double y = kPadTop;
    for (const Row& row : m_rows) {
        Layout entry;
        entry.rowTop = y;
        y += rowHeight;
        if (row.request) {
            entry.actionsTop = y;
            y += kActionsHeight;
        }
        result.append(entry);
    }
    return result;
}

// Returns an empty rectangle for a row out of range or without a request. Such a rectangle
// contains no point, so callers can hit-test it without checking first.
QRectF PeekView::buttonRect(qsizetype row, bool allow) const {
    const QList<Layout> rows = layout();
    if (row < 0 || row >= rows.size() || !rows.at(row).actionsTop)
        return {};
    const QFontMetricsF words(captionFont(QFont::DemiBold));
    const QFontMetricsF glyphs(T::font(T::Font::caption));
    auto buttonWidth = [&](bool isAllow) {
        // Padding 8, word, gap 4, glyphs, padding 8: paintButton() draws at the same offsets, so
        // change both together. A word of 30 and glyphs of 20 make a button 70 wide.
        return 8 + words.horizontalAdvance(isAllow ? peekText("Allow") : peekText("Deny")) + 4 +
               glyphs.horizontalAdvance(keys(isAllow)) + 8;
    };
    // Buttons are placed from the right edge. In a view 300 wide, a 70-wide Allow spans 218 to 288
    // and Deny ends at 214.
    const double right = width() - kPadLeft;
    const double top = *rows.at(row).actionsTop;
    const QRectF allowRect(right - buttonWidth(true), top, buttonWidth(true), buttonHeight);
    if (allow)
        return allowRect;
    return QRectF(allowRect.left() - 4 - buttonWidth(false), top, buttonWidth(false), buttonHeight);
}

QRectF PeekView::denyRect(qsizetype row) const {
    return buttonRect(row, false);
}

QRectF PeekView::allowRect(qsizetype row) const {
    return buttonRect(row, true);
}

// Some requests do not permit a plain allow. Deny has no such test and is offered for every
// request.
bool PeekView::allowEnabled(qsizetype row) const {
    return row >= 0 && row < m_rows.size() && m_rows.at(row).request &&
           m_rows.at(row).request->permits(ApprovalDecision::Choice::allow);
}

// Applies to Deny as much as to Allow. A row without a request, or one whose first showing is not
// recorded, is not armed.
bool PeekView::armed(qsizetype row) const {
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).request)
        return false;
    const auto shown = m_shownAt.constFind(m_rows.at(row).request->id);
    const double uptime = m_sources.uptime ? m_sources.uptime() : 0;
    // A hair of tolerance: the guard's end itself counts as shown long enough.
    return shown != m_shownAt.cend() && uptime - *shown >= ApprovalArming::guardInterval - 1e-9;
}

// The common gate for mouse and accessibility answers. A choice made too early or not permitted is
// dropped silently, and the row stays as it is until a refresh.
void PeekView::answer(qsizetype row, ApprovalDecision::Choice choice) {
    if (!armed(row) || !m_sources.decide)
        return;
    if (choice == ApprovalDecision::Choice::allow && !allowEnabled(row))
        return;
    // The dereference relies on armed() having confirmed that the row exists and holds a request.
    m_sources.decide(*m_rows.at(row).request, choice);
}

// A press on an answer is only remembered here and decided on release. It returns before the open
// call, so pressing a disabled or not yet armed button does not open the panel either.
void PeekView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        for (bool allow : {false, true}) {
            if (buttonRect(i, allow).contains(p)) {
                m_pressed = std::pair{i, allow};
                update();
                return;
            }
        }
    }
    if (event->button() == Qt::LeftButton && m_sources.open)
        m_sources.open();
}

void PeekView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    // Copies the pair, so row and choice outlive the reset below. The pressed state is cleared
    // before answering, which leaves no stale highlight whatever decide does.
    const auto [row, allow] = *m_pressed;
    m_pressed.reset();
    update();
    // Releasing outside the pressed button cancels the answer, even if the pointer ends on the
    // other one.
    if (buttonRect(row, allow).contains(event->position()))
        answer(row, allow ? ApprovalDecision::Choice::allow : ApprovalDecision::Choice::deny);
}

void PeekView::paintRow(QPainter& painter, const Row& row, double top) const {
    using S = InboxItem::Section;
    const double midY = top + rowHeight / 2;
    const QRectF mark(kPadLeft, midY - 8, 16, 16);
    switch (row.item.section) {
    case S::needsYou:
    case S::working:
        paintAgentMark(painter, mark, row.item.agent);
        break;
    case S::failed:
        QuillmoorSymbols::paint(painter, mark, QStringLiteral("xmark"), T::stateError(), T::pixelSize(T::Font::caption));
        break;
    case S::stopped:
        QuillmoorSymbols::paint(painter, mark, QStringLiteral("stop.fill"), T::secondary(), T::pixelSize(T::Font::caption));
        break;
    case S::finished:
        painter.setPen(QPen(T::stateFinished(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half of the 1.5 pen, so the outer edge of the stroke stays within the
        // 14-wide circle.
        painter.drawEllipse(QRectF(mark.center() - QPointF(7, 7), QSizeF(14, 14)).adjusted(0.75, 0.75, -0.75, -0.75));
        break;
    }
    const double right = width() - kPadLeft;
    double x = mark.right() + 8;
    const QFont titleFont = captionFont(QFont::DemiBold);
    const QFont labelFont = T::font(T::Font::caption);
    // Requests show their summary in the code font; other rows use the caption font, and the width
    // is measured with whichever applies.
    const QFont detailFont = row.item.section == S::needsYou ? T::font(T::Font::code) : labelFont;
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF detailMetrics(detailFont);
    // The detail gives way before the title; the label gives way first.
    double available = right - x;
    // Titles, tools and last lines come from the agents: shown on one line in their own order.
    const QString title = HiddenCharacters::revealLine(row.item.title);
    const QString label = HiddenCharacters::revealLine(row.label);
    const QString detail = HiddenCharacters::revealLine(row.detail);
    // Space goes to the title first, then the detail, then the label. With 200 available and a
    // title of 80, 112 remain; a detail of 90 fits within 108, and the label gets at most 18.
    const double titleWidth = std::min(titleMetrics.horizontalAdvance(title), available);
    available -= titleWidth + 8;
    double detailWidth = 0;
    // A title that fills the row leaves a negative remainder. The inner max keeps the upper bound
    // at 0 or above, as std::clamp requires it not to fall below the lower one.
    if (!detail.isEmpty())
        detailWidth = std::clamp(detailMetrics.horizontalAdvance(detail), 0.0, std::max(available - 4, 0.0));
    const double labelWidth = std::clamp(labelMetrics.horizontalAdvance(label), 0.0,
                                         std::max(available - 4 - detailWidth, 0.0));
    auto draw = [&](const QFont& font, const QColor& color, const QString& text, double left, double w) {
        if (w <= 0)
            return;
        painter.setFont(font);
        painter.setPen(color);
        // The extra half pixel keeps text that exactly fits from being elided through rounding.
        const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, w + 0.5);
        painter.drawText(QRectF(left, top, w + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, elided);
    };
    draw(titleFont, T::text(), title, x, titleWidth);
    x += titleWidth + 8;
    draw(labelFont, row.item.section == S::needsYou ? T::gold() : T::secondary(), label, x, labelWidth);
    const QColor detailColor = row.item.section == S::finished ? T::stateFinished()
                               : row.item.section == S::failed ? T::stateError()
                                                               : T::secondary();
    // The detail is set against the right edge, so any spare room falls between it and the label.
    draw(detailFont, detailColor, detail, right - detailWidth, detailWidth);
}

// Save and restore keep the lowered opacity of a disabled button from reaching whatever is painted
// next.
void PeekView::paintButton(QPainter& painter, const QRectF& rect, const QString& word, const QString& glyphs,
                           bool prominent, bool enabled, bool pressed) const {
    painter.save();
    painter.setOpacity(enabled ? 1.0 : 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(prominent ? T::withOpacity(T::accent(), pressed ? 0.78 : 1.0)
                               : T::white(1, pressed ? 0.2 : 0.12));
    painter.drawPath(continuousRoundedRect(rect, 7));
    const QColor color = prominent ? T::notch() : T::text();
    const QFont wordFont = captionFont(QFont::DemiBold);
    painter.setFont(wordFont);
    painter.setPen(color);
    const double wordWidth = QFontMetricsF(wordFont).horizontalAdvance(word);
    painter.drawText(QRectF(rect.left() + 8, rect.top(), wordWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     word);
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::withOpacity(color, 0.55));
    // The rectangle runs past the button's right edge, which does no harm: the text is
    // left-aligned and buttonRect() has reserved its width.
    painter.drawText(QRectF(rect.left() + 8 + wordWidth + 4, rect.top(), rect.width(), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, glyphs);
    painter.restore();
}

void PeekView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<Layout> rows = layout();
    double bottom = kPadTop;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        paintRow(painter, m_rows.at(i), rows.at(i).rowTop);
        // Follows the end of the last row, including its buttons if it has them, to place the
        // overflow line below.
        bottom = rows.at(i).rowTop + rowHeight;
        if (rows.at(i).actionsTop) {
            const bool pressedDeny = m_pressed && m_pressed->first == i && !m_pressed->second;
            const bool pressedAllow = m_pressed && m_pressed->first == i && m_pressed->second;
            // Deny is painted as enabled every time, while Allow dims when the request does not
            // permit it. The guard interval does not alter the look of either.
            paintButton(painter, denyRect(i), peekText("Deny"), keys(false), false, true, pressedDeny);
            paintButton(painter, allowRect(i), peekText("Allow"), keys(true), true, allowEnabled(i), pressedAllow);
            bottom = *rows.at(i).actionsTop + kActionsHeight;
        }
    }
    const QString more = overflowText();
    if (!more.isEmpty()) {
        painter.setFont(T::font(T::Font::caption));
        painter.setPen(T::tertiary());
        painter.drawText(QRectF(kPadLeft, bottom + 4, width() - 2 * kPadLeft, 16), Qt::AlignRight | Qt::AlignVCenter,
                         more);
    }
}

}  // namespace quillmoor

#include "moc_peek_view.cpp"
