/*
 * Draws a row of agent marks with count capsules and makes each one a button that opens the inbox.
 * The group paints all marks and capsules itself, and one transparent cell per badge lies on top
 * to take clicks, keyboard focus and accessibility text. setBadges() is the entry point for data:
 * it matches the cells to the badges by index, places them and checks the focus again. Keyboard
 * focus is tied to the current notice id, which the group claims and releases through the
 * focusChanged callback as focus, notice or visibility changes.
 */
#include "app/views/inbox/agent_badge_group.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "app/ui/agent_mark.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;
using Numerals = CrownBadgeLayout::Numerals;

QString badgeText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QFont capsuleFont() {
    QFont font = T::font(T::Font::caption);
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace

// ---------------------------------------------------------------- cell

AgentBadgeCell::AgentBadgeCell(AgentBadgeGroup& group, QWidget* parent) : QAbstractButton(parent), m_group(group) {
    SpokenControl::install();
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The callback is looked up at each click, so the owner may set or replace it after the cells
    // exist; without one a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_group.open)
            m_group.open();
    });
    forgetEarlyAccessible(this);
}

void AgentBadgeCell::setBadge(const AgentNotificationBadge& badge, const QString& value) {
    m_badge = badge;
    const QString name = AgentBadgeGroup::displayName(badge.agent);
    setObjectName(QStringLiteral("agentBadge-") + toRaw(badge.agent));
    if (accessibleName() != name)
        setAccessibleName(name);
    setAccessibleDescription(AgentBadgeGroup::hint(badge));
    setToolTip(AgentBadgeGroup::help(badge));
    // The value is stored before the event goes out, and the event is sent only when the value
    // differs and assistive technology is active, so repeated updates with the same count stay
    // silent.
    if (m_value != value) {
        m_value = value;
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, m_value);
            QAccessible::updateAccessibility(&event);
        }
    }
    update();
}

void AgentBadgeCell::focusInEvent(QFocusEvent* event) {
    // Only focus that arrives by Tab or Shift+Tab turns the ring on. Focus given by code or by the
    // window becoming active again leaves it off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void AgentBadgeCell::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void AgentBadgeCell::paintEvent(QPaintEvent*) {
    // The group draws the marks and capsules (a capsule rises past its cell); the cell
    // adds only the keyboard-focus ring.
    if (!m_keyboardFocus || !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(T::accent(), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The cell is as high as the group, so the ring is centred on the cellHeight band in which the
    // group paints the mark. The 0.75 inset is half the pen width and keeps the stroke inside.
    const QRectF frame(0.75, (height() - AgentBadgeGroup::cellHeight) / 2 + 0.75, width() - 1.5,
                       AgentBadgeGroup::cellHeight - 1.5);
    painter.drawPath(continuousRoundedRect(frame, 6));
}

// ---------------------------------------------------------------- group

AgentBadgeGroup::AgentBadgeGroup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agentBadgeGroup"));
    // The agents' order and the capsule's corner never flip.
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_TranslucentBackground);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        focusMoved(now);
    });
}

AgentBadgeGroup::~AgentBadgeGroup() {
    // Destroying the child cells can move the focus after this object's own members are gone.
    // Cutting the connection here keeps the handler from walking m_cells by then.
    disconnect(m_focusWatch);
}

QString AgentBadgeGroup::displayName(Agent agent) {
    switch (agent) {
    case Agent::codex:
        return QStringLiteral("Codex");
    case Agent::claude:
        return QStringLiteral("Claude Code");
    case Agent::opencode:
        return QStringLiteral("OpenCode");
    }
    return {};
}

// Only the abbreviated form caps the number: 99 stays "99" and 100 becomes "99+". Digits and
// grouping follow the default locale.
QString AgentBadgeGroup::countText(qint64 count, Numerals numerals) {
    const QLocale locale;
    if (numerals == Numerals::abbreviated && count > 99)
        return locale.toString(99) + u'+';
    return locale.toString(count);
}

QString AgentBadgeGroup::valueText(qint64 count) {
    if (count == 1)
        //: The spoken value of an agent's crown badge with one session.
        return badgeText("1 session needing you or with unseen updates");
    //: The spoken value of an agent's crown badge; %1 is the number of sessions.
    return badgeText("%1 sessions needing you or with unseen updates").arg(count);
}

QString AgentBadgeGroup::toneLabel(AgentNotificationBadge::Tone tone) {
    using Tone = AgentNotificationBadge::Tone;
    switch (tone) {
    case Tone::finished:
        return badgeText("Finished updates");
    case Tone::stopped:
        return badgeText("Stopped updates");
    case Tone::failed:
        return badgeText("Failed updates");
    case Tone::needsYou:
        return badgeText("Needs you");
    }
    return {};
}

// Joins the parts in a fixed order, for example "Open Inbox. Needs you. Watching, no alerts" for a
// watched badge that needs the user.
QString AgentBadgeGroup::hint(const AgentNotificationBadge& badge) {
    QString text = badgeText("Open Inbox") + QStringLiteral(". ") + toneLabel(badge.tone);
    if (badge.watched)
        text += QStringLiteral(". ") + badgeText("Watching, no alerts");
    return text;
}

QString AgentBadgeGroup::help(const AgentNotificationBadge& badge) {
    //: A crown badge's tooltip: the agent's name, then the spoken count.
    return badgeText("%1: %2. Open Inbox").arg(displayName(badge.agent), valueText(badge.count));
}

// High contrast changes only the stopped tone, from the secondary to the full text colour; the
// other tones look the same in both modes.
QColor AgentBadgeGroup::toneColor(AgentNotificationBadge::Tone tone, bool highContrast) {
    using Tone = AgentNotificationBadge::Tone;
    switch (tone) {
    case Tone::finished:
        return T::stateFinished();
    case Tone::stopped:
        return highContrast ? T::text() : T::secondary();
    case Tone::failed:
        return T::stateError();
    case Tone::needsYou:
        return T::accent();
    }
    return T::text();
}

// Saves and restores the painter on both ways out, so the pen and brush of one badge do not leak
// into the next. In glyphs mode only the larger or smaller glyph-size mark is drawn, without a
// capsule.
void AgentBadgeGroup::paintBadge(QPainter& painter, const QRectF& cell, const AgentNotificationBadge& badge,
                                 Numerals numerals, bool highContrast) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = cell.center();
    if (numerals == Numerals::glyphs) {
        const double s = glyphMarkSize;
        paintAgentMark(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), badge.agent);
        painter.restore();
        return;
    }
    const QRectF mark(centre.x() - markSize / 2, centre.y() - markSize / 2, markSize, markSize);
    paintAgentMark(painter, mark, badge.agent);
    const QFont font = capsuleFont();
    const QString text = countText(badge.count, numerals);
    const QFontMetricsF metrics(font);
    const double textWidth = TabularDigits::width(font, text);
    const double height = std::ceil(metrics.ascent() + metrics.descent()) + 1;
    // Never narrower than it is high, so a short number gets a circle. With a height of 14, text 6
    // wide needs only 12 and gets 14, while text 15 wide gets 21.
    const double width = std::max(textWidth + 6, height);
    // The right edge is pinned 6 past the mark, so a wider number grows to the left over the mark
    // and does not reach into the next cell any further.
    const QRectF capsule(mark.right() + 6 - width, mark.top() - 5, width, height);
    const QColor tone = toneColor(badge.tone, highContrast);
    const QPainterPath shape = continuousRoundedRect(capsule, height / 2);
    if (badge.watched) {
        painter.fillPath(shape, T::notch());
        QPen border(T::withOpacity(tone, 0.7), 1);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        // Moving the outline in by half its width of 1, and the radius with it, keeps the stroke
        // within the filled shape.
        painter.drawPath(continuousRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), height / 2 - 0.5));
        painter.setPen(tone);
    } else {
        painter.fillPath(shape, tone);
        painter.setPen(T::notch());
    }
    // The height holds one extra unit beyond the rounded-up text height; half of it goes above the
    // text.
    const double baseline = capsule.top() + 0.5 + metrics.ascent();
    TabularDigits::draw(painter, QPointF(capsule.center().x() - textWidth / 2, baseline), font, text);
    painter.restore();
}

double AgentBadgeGroup::cellWidth(qsizetype index) const {
    // A layout with fewer widths than badges is not expected; such a cell takes a mark's width.
    if (index >= 0 && index < m_layout.cellWidths.size())
        return m_layout.cellWidths[index];
    return markSize;
}

// Takes the new state in a fixed order: notice first, then cells, then focus. The notice is
// handled before the early return, so a change of id alone is still reported even when badges and
// layout are the same.
void AgentBadgeGroup::setBadges(const QList<AgentNotificationBadge>& badges, const CrownBadgeLayout& layout,
                                const std::optional<QString>& noticeID) {
    if (noticeID != m_noticeID) {
        const std::optional<QString> old = m_noticeID;
        m_noticeID = noticeID;
        // The old notice is always released before the new one is claimed.
        report(old, false);
        if (m_focusedAgent)
            report(m_noticeID, true);
    }
    if (badges == m_badges && layout == m_layout)
        return;
    m_badges = badges;
    m_layout = layout;
    // Cells are reused by position, not by agent, so the cell at one index may switch to another
    // agent. Surplus cells go from the end, which leaves the earlier ones and their focus in
    // place.
    while (m_cells.size() > m_badges.size())
        delete m_cells.takeLast();
    while (m_cells.size() < m_badges.size()) {
        auto* cell = new AgentBadgeCell(*this, this);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        cell->show();
        m_cells.append(cell);
    }
    for (qsizetype i = 0; i < m_badges.size(); ++i)
        m_cells[i]->setBadge(m_badges[i], valueText(m_badges[i].count));
    updateGeometry();
    placeCells();
    // A focused cell may have been deleted or given to another agent above, without the focus
    // itself moving to a new widget, so the focused agent is worked out again here.
    focusMoved(QApplication::focusWidget());
    update();
}

void AgentBadgeGroup::setHighContrast(bool value) {
    if (m_highContrast == value)
        return;
    m_highContrast = value;
    update();
}

double AgentBadgeGroup::rowWidth() const {
    double width = 0;
    // The gap is added only between cells: three cells 20 wide with a spacing of 4 make 68, not
    // 72.
    for (qsizetype i = 0; i < m_badges.size(); ++i)
        width += cellWidth(i) + (i > 0 ? spacing : 0);
    return width;
}

QSize AgentBadgeGroup::sizeHint() const {
    return {int(std::ceil(rowWidth() + 2 * sideOverhang)), int(cellHeight + 2 * overhang)};
}

void AgentBadgeGroup::placeCells() {
    double x = sideOverhang;
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const double w = cellWidth(i);
        // Rounds outwards to whole pixels, so a cell from 6.5 to 25.5 covers 6 to 26 and no
        // painted part of the band falls outside its button. The full height also makes the raised
        // capsule clickable.
        m_cells[i]->setGeometry(QRectF(x, 0, w, height()).toAlignedRect());
        x += w + spacing;
    }
}

void AgentBadgeGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCells();
}

void AgentBadgeGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Must advance exactly as placeCells() does, or the painted marks would drift away from the
    // buttons that lie over them.
    double x = sideOverhang;
    const double top = (height() - cellHeight) / 2;
    for (qsizetype i = 0; i < m_badges.size(); ++i) {
        const double w = cellWidth(i);
        paintBadge(painter, QRectF(x, top, w, cellHeight), m_badges[i], m_layout.numerals, m_highContrast);
        x += w + spacing;
    }
}

// Reduces the newly focused widget to the agent of one of the cells, or to none for a null or
// foreign widget. Moving between two cells reports true again for the same notice, so the receiver
// has to accept repeated claims.
void AgentBadgeGroup::focusMoved(QWidget* now) {
    std::optional<Agent> focused;
    for (AgentBadgeCell* cell : std::as_const(m_cells)) {
        if (cell == now)
            focused = cell->badge().agent;
    }
    if (focused == m_focusedAgent)
        return;
    m_focusedAgent = focused;
    report(m_noticeID, focused.has_value());
}

// The id may be empty when there is no notice, and a release can come without an earlier claim, as
// when an unfocused group is hidden.
void AgentBadgeGroup::report(const std::optional<QString>& id, bool focused) {
    if (focusChanged)
        focusChanged(id, focused);
}

void AgentBadgeGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hiding releases the notice but does not itself clear m_focusedAgent, so if an agent is still
    // recorded when the group comes back, the claim is made again here.
    if (m_focusedAgent)
        report(m_noticeID, true);
}

void AgentBadgeGroup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    report(m_noticeID, false);
}

}  // namespace quillmoor

#include "moc_agent_badge_group.cpp"
