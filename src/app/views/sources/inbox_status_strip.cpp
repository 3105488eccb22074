/*
 * Shows one InboxStripState at a time. The static read gathers it from the store, setState drops a
 * state equal to the last one applied, and refresh brings the badge, usage row and problem rows in
 * line with m_state. Refresh is also handed to watchViewContext, so it must work from the stored
 * state alone. Both problem rows go through showProblem, which passes their text through the
 * curtain and rebuilds a row only when the result differs.
 */
#include "app/views/sources/inbox_status_strip.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/sources/live_sources.h"
#include "app/views/sources/source_view_parts.h"
#include "app/views/sources/usage_row.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

QFont badgeFont() {
    QFont font = T::font(T::Font::caption);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString badgeText() { return QCoreApplication::translate("Quillmoor", "Demo"); }

}  // namespace

QList<UsageReading> InboxStripState::readingsOf(const std::optional<UsageLimits>& limits, double now) {
    return limits ? limits->readings(now) : QList<UsageReading>();
}

// The date is stored in the state and takes part in its comparison, so two reads at different
// times are unequal even when their readings match.
InboxStripState InboxStripState::read(const QuillmoorStore& store, double date) {
    const std::optional<Snapshot>& snapshot = store.snapshot();
    return {store.demoMode(), readingsOf(snapshot ? snapshot->limits : std::nullopt, date), date,
            store.live().localProblem(), failingSourceText(store)};
}

DemoBadge::DemoBadge(QWidget* parent) : QAbstractButton(parent) {
    setText(badgeText());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QCoreApplication::translate("Quillmoor", "Sample data. Click to leave demo."));
    setAccessibleName(QCoreApplication::translate("Quillmoor", "Sample data, demo mode"));
    setAccessibleDescription(QCoreApplication::translate("Quillmoor", "Leaves demo mode"));
}

QSize DemoBadge::sizeHint() const {
    // The fixed parts add up to 8 + 11 + 4 + 8 = 31, so a text 30.2 wide gives 61.2, rounded up to
    // 62 so that nothing is cut. The height uses the taller of text line and glyph.
    const QFontMetricsF metrics(badgeFont());
    const double width = horizontalPadding + glyphSize + spacing + metrics.horizontalAdvance(text()) + horizontalPadding;
    const double height = verticalPadding + std::max(metrics.height(), glyphSize) + verticalPadding;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

bool DemoBadge::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(QRectF(rect()), height() / 2.0).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// Remembers whether focus came by Tab or Backtab, since paintEvent draws the accent ring only
// then. Focus regained for another reason, such as window activation, clears the flag.
void DemoBadge::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void DemoBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    const double radius = capsule.height() / 2;
    painter.fillPath(continuousRoundedRect(capsule, radius), T::surface());
    painter.fillPath(insideStroke(capsule, radius, borderWidth), T::strongLine());
    if (m_keyboardFocus && hasFocus())
        painter.fillPath(insideStroke(capsule, radius, 1.5), T::accent());
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const double contentWidth = glyphSize + spacing + metrics.horizontalAdvance(text());
    double x = (capsule.width() - contentWidth) / 2;
    const double middle = capsule.height() / 2;
    QuillmoorSymbols::paint(painter, QRectF(x, middle - glyphSize / 2, glyphSize, glyphSize),
                            QStringLiteral("testtube.2"), T::secondary(), glyphSize);
    x += glyphSize + spacing;
    painter.setFont(font);
    painter.setPen(T::secondary());
    // drawText expects the baseline, not the top of the line. In a capsule 18 high, a line of
    // height 14 with ascent 11 gets its baseline at 9 - 7 + 11 = 13, which centres the line.
    painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), text());
}

// Members are initialized in the order the class declares them, so m_topRow must stay declared
// before m_badge and m_usage, which take it as their parent.
InboxStatusStrip::InboxStatusStrip(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_topRow(new QWidget(this)), m_badge(new DemoBadge(m_topRow)),
      m_usage(new UsageRow(m_topRow)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_layout->setContentsMargins(0, 0, 0, bottomPadding);
    m_layout->setSpacing(spacing);
    auto* top = new QHBoxLayout(m_topRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    m_topRow->setMinimumHeight(topRowHeight);
    top->addWidget(m_badge, 0, Qt::AlignVCenter);
    top->addWidget(m_usage, 1, Qt::AlignVCenter);
    // Keeps the badge at the leading edge when there is no usage row.
    top->addStretch(0);
    m_layout->addWidget(m_topRow);
    connect(m_badge, &QAbstractButton::clicked, this, &InboxStatusStrip::leaveDemoRequested);
    setVisible(false);
    watchViewContext(this, [this] { refresh(); });
}

void InboxStatusStrip::setState(const InboxStripState& state) {
    // The flag lets the first state through even when it equals the default m_state; without it
    // that call would return before refresh.
    if (m_applied && state == m_state)
        return;
    m_applied = true;
    m_state = state;
    refresh();
}

void InboxStatusStrip::refresh() {
    m_badge->setVisible(m_state.demoMode);
    m_usage->setReadings(m_state.readings, m_state.now);
    m_usage->setVisible(!m_state.readings.isEmpty());
    m_topRow->setVisible(m_state.showsTopRow());
    showProblem(m_problem, m_state.showsProblem() ? m_state.localProblem : std::nullopt);
    showProblem(m_failing, m_state.showsFailingSource() ? m_state.failingSource : std::nullopt);
    // An absent strip takes no room at all.
    setVisible(m_state.present());
}

// Brings one row in line with its text. The comparison is made on the curtained result, so a
// change in the curtain's output replaces the row even when the text itself stays the same.
void InboxStatusStrip::showProblem(ProblemRow& problem, const std::optional<QString>& text) {
    std::optional<CurtainedText> shown;
    if (text)
        shown = ViewContext::of(this).environment().curtain.text(*text, CurtainField::problem);
    // The same problem keeps its row, and with it any selection in its text.
    if (shown != problem.shown) {
        problem.shown = shown;
        retireWidget(problem.row);
        problem.row = nullptr;
    }
    // Either there is nothing to show, or the row kept from before still matches.
    if (!shown || problem.row)
        return;
    // Left empty, the alignment lets a text row fill the width of the layout; the curtain bar is
    // aligned left instead and is not stretched.
    Qt::Alignment alignment;
    if (const auto shownText = shown->shownText()) {
        QLabel* label = themedLabel(*shownText, T::Font::callout, T::secondary(), true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        problem.row = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), label, this);
    } else {
        problem.row = new CurtainBar(Curtain::placeholder(), this);
        alignment = Qt::AlignLeft;
    }
    // This machine's problem comes first.
    const int before = &problem == &m_problem && m_failing.row ? m_layout->indexOf(m_failing.row) : -1;
    // An index of -1 appends. If the failing source's row is at index 1, this machine's row is
    // inserted at 1 and pushes it to 2; the failing source's own row is always appended.
    m_layout->insertWidget(before, problem.row, 0, alignment);
}

}  // namespace quillmoor

#include "moc_inbox_status_strip.cpp"
