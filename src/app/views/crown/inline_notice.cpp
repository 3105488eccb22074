/*
 * Paints an event as a strip with a wing on each side of a notch: glyph and title on the left,
 * detail on the right. setNotice() stores the event, the curtain and the layout, and the text,
 * size and paint methods all work from those. Titles and details pass through the curtain before
 * they are shown. Pointer and focus changes are passed on as signals.
 */
#include "app/views/crown/inline_notice.h"

#include <cmath>

#include <QtGui/QEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/agent_mark.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/agent.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

using Font = QuillmoorTheme::Font;

QFont titleFont() {
    QFont font(QuillmoorTheme::family());
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

InlineNotice::InlineNotice(QWidget* parent) : PressDownButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Like every crown button, it takes the keyboard only by Tab.
    setEnabledFocusPolicy(Qt::TabFocus);
}

// The members are stored first because the steps after them read them. updateGeometry() makes the
// parent layout ask for the new sizeHint(), and update() repaints even when the size stays the
// same.
void InlineNotice::setNotice(const QuillmoorEvent& event, std::optional<QString> threadTitle, const Curtain& curtain,
                             const Layout& layout) {
    m_event = event;
    m_threadTitle = std::move(threadTitle);
    m_curtain = curtain;
    m_layout = layout;
    refreshTexts();
    updateGeometry();
    update();
}

// The curtain is applied first, then hidden characters in its result are made visible. Compact
// layout does not empty this text; paintContent() just leaves it undrawn.
QString InlineNotice::shownTitle() const {
    return m_event ? HiddenCharacters::revealLine(m_curtain.noticeTitle(*m_event)) : QString();
}

QString InlineNotice::shownDetail() const {
    if (!m_event || m_layout.compact)
        return {};
    return HiddenCharacters::revealLine(m_curtain.noticeDetail(*m_event, m_threadTitle));
}

// Measured in the same font and width that paintContent() draws with, so change them together. A
// wing of 120 leaves 112 for the text; a wing under 8 leaves 0, not a negative width.
QString InlineNotice::drawnDetail() const {
    return QFontMetricsF(QuillmoorTheme::font(Font::body))
        .elidedText(shownDetail(), Qt::ElideMiddle, std::max(m_layout.wing - 8, 0.0));
}

// The order matters: an agent without a thread falls through to the event's symbol, or to the bell
// if it has none. paintContent() dereferences the agent and the symbol relying on these checks.
InlineNotice::Glyph InlineNotice::glyph() const {
    if (m_event && m_event->agent && m_event->threadID)
        return Glyph::agent;
    if (m_event && m_event->symbol)
        return Glyph::symbol;
    return Glyph::bell;
}

// Colours the title and the event's own symbol; the agent mark and the bell do not use it.
QColor InlineNotice::tone() const {
    if (!m_event)
        return QuillmoorTheme::text();
    switch (m_event->kind) {
    case QuillmoorEventKind::nudge:
        return QuillmoorTheme::secondary();
    case QuillmoorEventKind::needsAttention:
        return QuillmoorTheme::gold();
    default:
        return QuillmoorTheme::text();
    }
}

// Tooltip and spoken name are the curtained texts only, so a session title never shows
// in the clear under the curtain.
void InlineNotice::refreshTexts() {
    if (!m_event)
        return;
    const QString title = m_curtain.noticeTitle(*m_event);
    const QString detail = m_curtain.noticeDetail(*m_event, m_threadTitle);
    // A notice with a thread says where it opens, falling back to Agent::codex if no agent is set;
    // otherwise the tooltip is the detail.
    setToolTip(m_event->threadID ? tr("Open in %1").arg(agentName(m_event->agent.value_or(Agent::codex))) : detail);
    setAccessibleName(title + QStringLiteral(", ") + detail);
}

// Rounded up so that no fraction is cut off: wings of 100.2 and a notch of 180 make 380.4, so 381.
QSize InlineNotice::sizeHint() const {
    return {int(std::ceil(2 * m_layout.wing + m_layout.notchWidth)), int(std::ceil(m_layout.height))};
}

void InlineNotice::paintContent(QPainter& painter) {
    if (!m_event)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const double wing = m_layout.wing;
    painter.fillRect(QRectF(0, 0, 2 * wing + m_layout.notchWidth, h), QuillmoorTheme::notch());
    const QColor toneColor = tone();
    painter.save();
    // Keeps glyph and title out of the notch; the restore() below lifts the clip before the detail
    // is drawn in the other wing.
    painter.setClipRect(QRectF(0, 0, wing, h));
    // With a leadingInset of 20 the glyph spans 28 to 46 and the title starts at 54, so a wing of
    // 120 leaves it 66.
    double x = m_layout.leadingInset + 8;
    const QRectF glyphRect(x, (h - 18) / 2, 18, 18);
    switch (glyph()) {
    case Glyph::agent:
        paintAgentMark(painter, glyphRect, *m_event->agent);
        break;
    case Glyph::symbol:
        QuillmoorSymbols::paint(painter, glyphRect, *m_event->symbol, toneColor, 11);
        break;
    case Glyph::bell:
        QuillmoorSymbols::paint(painter, glyphRect, QStringLiteral("bell"), QuillmoorTheme::text(),
                                QuillmoorTheme::pixelSize(Font::caption));
        break;
    }
    // Sits at 8 to 22 whatever the inset, so the glyph clears it only when leadingInset is at
    // least 14.
    if (m_layout.muted)
        QuillmoorSymbols::paint(painter, QRectF(8, (h - 14) / 2, 14, 14), QStringLiteral("mic.slash.fill"),
                                QuillmoorTheme::secondary(), 13);
    x += 18 + 8;
    if (!m_layout.compact) {
        const QFont font = titleFont();
        painter.setFont(font);
        painter.setPen(toneColor);
        const QString shown = QFontMetricsF(font).elidedText(shownTitle(), Qt::ElideMiddle, std::max(wing - x, 0.0));
        painter.drawText(QRectF(x, 0, std::max(wing - x, 0.0), h), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    painter.restore();
    const QString shown = drawnDetail();
    if (!shown.isEmpty()) {
        const double left = wing + m_layout.notchWidth;
        // Right-aligned in a space 8 short of the wing, which leaves that margin at the outer
        // edge.
        const double room = std::max(wing - 8, 0.0);
        painter.setFont(QuillmoorTheme::font(Font::body));
        painter.setPen(QuillmoorTheme::secondary());
        painter.drawText(QRectF(left, 0, room, h), Qt::AlignVCenter | Qt::AlignRight, shown);
    }
}

void InlineNotice::enterEvent(QEnterEvent* event) {
    // The base class handles the event first, so its own state is updated before listeners hear of
    // it; the three handlers below keep the same order.
    PressDownButton::enterEvent(event);
    Q_EMIT pointerInside(true);
}

void InlineNotice::leaveEvent(QEvent* event) {
    PressDownButton::leaveEvent(event);
    Q_EMIT pointerInside(false);
}

void InlineNotice::focusInEvent(QFocusEvent* event) {
    PressDownButton::focusInEvent(event);
    Q_EMIT focusedChanged(true);
}

void InlineNotice::focusOutEvent(QFocusEvent* event) {
    PressDownButton::focusOutEvent(event);
    Q_EMIT focusedChanged(false);
}

}  // namespace quillmoor

#include "moc_inline_notice.cpp"
