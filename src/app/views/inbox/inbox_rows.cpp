/*
 * Builds the clickable rows for ended and running sessions. Both constructors start from rowHead,
 * which lays out the mark and title, then add their own lines, wrap the content in a row button
 * and wire its click to the open action by session id. Text, age and opacity are worked out once
 * from the item and time passed in, so new data needs a new row. A finished row still changes with
 * hover and focus, which lead to refreshCross. Context menus are built on request and read the
 * alert mode at that moment.
 */
#include "app/views/inbox/inbox_rows.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "app/ui/agent_mark.h"
#include "app/views/inbox/alert_mode_menu.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

// Shared by both reasons for dimming in inboxRowOpacity; they do not multiply, so a muted row
// whose source is gone is still at 0.6.
constexpr double kDimmed = 0.6;
constexpr int kCrossSize = 24;
// The cross lies 16 over the end of the row, where the age is.
constexpr int kCrossOverlap = 16;

// Looks the text up in the "Quillmoor" context, the same one the sections use, so equal English
// strings share a translation.
QString rowText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// The row's dismiss cross: it keeps its place and its keyboard focus while it is not
// drawn, so Tab still reaches it and shows it.
class DismissCross : public QuillmoorButton {
public:
    explicit DismissCross(QWidget* parent) : QuillmoorButton(chrome(), parent) { setSymbol(QStringLiteral("xmark")); }

    bool shown() const { return m_shown; }
    // Changes only what is painted, not the widget's visibility: a widget hidden with
    // setVisible(false) would drop out of the Tab order and lose its focus.
    void setShown(bool shown) {
        if (m_shown == shown)
            return;
        m_shown = shown;
        update();
    }

protected:
    // Skipping the base paint leaves the area blank, while the widget still takes focus, clicks
    // and key presses.
    void paintEvent(QPaintEvent* event) override {
        if (m_shown)
            QuillmoorButton::paintEvent(event);
    }

private:
    // Static because it runs as an argument to the base constructor, before this object's own
    // members exist.
    static QuillmoorButtonChrome chrome() {
        QuillmoorButtonChrome chrome;
        chrome.kind = QuillmoorButtonKind::icon;
        chrome.iconSize = kCrossSize;
        return chrome;
    }

    bool m_shown = false;
};

void setOpacity(QWidget* widget, double opacity) {
    // Full opacity removes the effect instead of setting one to 1, which spares the widget the
    // offscreen drawing an effect brings. The widget owns its effect, and setting another or null
    // deletes the previous one.
    if (opacity >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

// The last line, or the watch note, or the curtain's bar in their place.
QWidget* detailView(const InboxItem& item, const Curtain& curtain, QWidget* parent, bool trailing) {
    // A watch note wins over the curtain: it is shown even when details are hidden, and only a row
    // without a note gets the bar.
    const auto note = InboxRowText::watchNote(item);
    if (curtain.hidesDetails() && !note)
        return new CurtainBar(Curtain::placeholder(), parent);
    auto* detail = new ElidedText(note.value_or(item.detail), QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                                  QuillmoorTheme::secondary(), parent);
    detail->setObjectName(QStringLiteral("detail"));
    // Beside the title, as in a working row, the text is right-aligned and keeps at least 60 of
    // width so that a long title cannot squeeze it away.
    if (trailing) {
        detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        detail->setMinimumWidth(60);
    }
    return detail;
}

// Makes the same choice as detailView for the accessible label, note first; keep the two in step
// so that what is read out matches what is drawn.
QString spokenNoteOrDetail(const InboxItem& item, const Curtain& curtain) {
    if (const auto note = InboxRowText::watchNote(item))
        return *note;
    return InboxRowText::spokenDetail(item, curtain);
}

}  // namespace

double inboxRowOpacity(const InboxItem& item, SessionAlertMode mode) {
    // A set lastSeen dims the row whatever its alert mode; the mode matters only when it is empty.
    if (item.lastSeen)
        return kDimmed;
    return mode == SessionAlertMode::mute ? kDimmed : 1.0;
}

// The start every row shares: the agent's mark, then a column opening with the title.
struct RowHead {
    QWidget* content;
    QHBoxLayout* line;
    QVBoxLayout* column;
};

// The column comes back filled with the title but not yet added to the line: the caller appends
// its own lines, then adds the column with the stretch it needs. The content has no parent here
// and gets its place when the caller passes it to QuillmoorButton::row.
static RowHead rowHead(const InboxItem& item, const Curtain& curtain, double markSize, int minimumHeight,
                       int columnSpacing) {
    auto* content = new QWidget;
    content->setMinimumHeight(minimumHeight);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new AgentMark(item.agent, markSize, content));
    auto* column = new QVBoxLayout;
    column->setSpacing(columnSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = QuillmoorTheme::font(QuillmoorTheme::Font::body);
    titleFont.setWeight(QFont::Medium);
    column->addWidget(new ElidedText(InboxRowText::shownTitle(item, curtain), titleFont, QuillmoorTheme::text(), content));
    return {content, line, column};
}

// --- finished row ---

FinishedRow::FinishedRow(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
                         QWidget* parent)
    : QWidget(parent), m_item(item), m_actions(std::move(actions)),
      m_opacity(inboxRowOpacity(item, m_actions.mode(item.id))) {
    // The opacity was read through m_actions because the parameter had already been moved from, so
    // m_actions must stay declared before m_opacity. The mode action is called without a check and
    // has to be set.
    setObjectName(QStringLiteral("finishedRow"));
    const QLocale locale;
    const RowHead head = rowHead(item, curtain, markSize, minimumHeight, 4);
    QWidget* content = head.content;
    QHBoxLayout* line = head.line;
    QVBoxLayout* column = head.column;
    auto* under = new QHBoxLayout;
    under->setSpacing(4);
    under->setContentsMargins(0, 0, 0, 0);
    if (item.section == InboxItem::Section::failed) {
        auto* cross = new QLabel(content);
        const int glyph = QuillmoorTheme::pixelSize(QuillmoorTheme::Font::caption);
        cross->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(QStringLiteral("xmark"), glyph,
                                                                     QuillmoorTheme::stateError(), devicePixelRatioF())));
        cross->setObjectName(QStringLiteral("failureMark"));
        // The spoken text already says "failed", so a screen reader would gain nothing from the
        // mark.
        hideFromAccessibility(cross);
        m_failure = cross;
        under->addWidget(cross);
    }
    under->addWidget(detailView(item, curtain, content, false), 1);
    column->addLayout(under);
    line->addLayout(column, 1);
    line->addSpacing(8);
    m_age = new ElidedText(Inbox::age(item.at, now, locale), QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                           QuillmoorTheme::tertiary(), content);
    m_age->setObjectName(QStringLiteral("age"));
    m_age->setTabularDigits(true);
    // The hidden age keeps its space; otherwise the title and detail would widen and elide
    // differently each time the pointer enters or leaves.
    QSizePolicy keep(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keep.setRetainSizeWhenHidden(true);
    m_age->setSizePolicy(keep);
    line->addWidget(m_age);

    auto* row = QuillmoorButton::row(content, 3, this);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(InboxRowText::openIn(item.agent));
    m_row = row;
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(rowButtonSlot(row), 1);
    // Leaves 24 - 16 = 8 free after the button's slot. In a row 300 wide the slot ends at 292 and
    // the cross spans 276 to 300, so they share 16.
    stack->addSpacing(kCrossSize - kCrossOverlap);

    // A direct child of the row and in no layout, so resizeEvent and refreshCross have to place it
    // by hand.
    m_dismiss = new DismissCross(this);
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_dismiss->setToolTip(rowText("Dismiss"));
    // Tab reaches the cross but a click does not focus it, so a mouse press cannot leave it drawn
    // after the pointer has gone.
    m_dismiss->setFocusPolicy(Qt::TabFocus);
    // Screen readers get dismissal as an action of the row itself, passed to
    // makeInboxRowAccessible below.
    hideFromAccessibility(m_dismiss);
    m_dismiss->installEventFilter(this);
    // The row's frame raises the row whenever it places it; the cross stays above.
    row->installEventFilter(this);
    m_dismiss->raise();

    // The callbacks hold their own copies of the id and the actions and so read nothing from the
    // row when they run.
    const QString id = item.id;
    const InboxRowActions rowActions = m_actions;
    makeInboxRowAccessible(row, spoken(item, curtain, locale), InboxRowText::opensHint(item.agent),
                           [rowActions, id] { rowActions.dismiss(id); });
    connect(row, &QAbstractButton::clicked, this, [rowActions, id] { rowActions.open(id); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [rowActions, id] { rowActions.dismiss(id); });
    // Set on the whole widget, so the cross is dimmed along with the row's content.
    setOpacity(this, m_opacity);
    // Has to come last, as it uses both the age and the cross.
    refreshCross();
}

QString FinishedRow::spoken(const InboxItem& item, const Curtain& curtain, const QLocale&) {
    QString status;
    // Every section other than failed and stopped is read as finished.
    switch (item.section) {
    case InboxItem::Section::failed:
        status = rowText(", failed. ");
        break;
    case InboxItem::Section::stopped:
        status = rowText(", stopped. ");
        break;
    default:
        status = rowText(", finished. ");
        break;
    }
    return InboxRowText::shownTitle(item, curtain) + status + spokenNoteOrDetail(item, curtain);
}

QMenu* FinishedRow::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QString id = m_item.id;
    const InboxRowActions actions = m_actions;
    menu->addAction(InboxRowText::openIn(m_item.agent), menu, [actions, id] { actions.open(id); });
    menu->addAction(rowText("Dismiss"), menu, [actions, id] { actions.dismiss(id); });
    menu->addSeparator();
    // The mode is asked for again here, so the menu shows the current one even if it changed after
    // the row's opacity was set.
    AlertModeButtons::add(menu, actions.mode(id), [actions, id](SessionAlertMode mode) {
        if (actions.setAlertMode)
            actions.setAlertMode(mode, id);
    });
    return menu;
}

void FinishedRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu must delete itself on closing; otherwise each
    // right-click would leave another one behind as a child of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FinishedRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cross sits over the end of the row, vertically centred.
    m_dismiss->setGeometry(width() - kCrossSize, (height() - kCrossSize) / 2, kCrossSize, kCrossSize);
}

void FinishedRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Moving onto a child such as the cross does not send a leave event to the row, so the row
    // stays hovered while the pointer is on the cross.
    setHovered(true);
}

void FinishedRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool FinishedRow::eventFilter(QObject* watched, QEvent* event) {
    // Qt has already moved the focus when it sends these events, so hasFocus() in refreshCross
    // gives the new state.
    if (watched == m_dismiss && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshCross();
    // Raising the cross changes its own order, not the button's, so this does not trigger itself
    // again.
    if (watched == m_row && event->type() == QEvent::ZOrderChange)
        m_dismiss->raise();
    // The filter only observes; passing the event on lets the button and the cross handle it as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void FinishedRow::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    refreshCross();
}

bool FinishedRow::crossShown() const {
    // The cast holds because the constructor creates m_dismiss as a DismissCross, a type known
    // only in this source file.
    return static_cast<const DismissCross*>(m_dismiss)->shown();
}

void FinishedRow::refreshCross() {
    m_age->setVisible(!m_hovered);
    static_cast<DismissCross*>(m_dismiss)->setShown(m_hovered || m_dismiss->hasFocus());
    // The same placement as in resizeEvent; change both together.
    m_dismiss->setGeometry(width() - kCrossSize, (height() - kCrossSize) / 2, kCrossSize, kCrossSize);
}

// --- working row ---

WorkingRow::WorkingRow(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
                       QWidget* parent)
    : QWidget(parent), m_item(item), m_actions(std::move(actions)),
      m_opacity(inboxRowOpacity(item, m_actions.mode(item.id))) {
    setObjectName(QStringLiteral("workingRow"));
    const QLocale locale;
    // Computed once: both the line and the label read them.
    const QStringList facts = curtain.hidesDetails() ? QStringList() : item.facts(now, locale);

    const RowHead head = rowHead(item, curtain, markSize, minimumHeight, 0);
    QWidget* content = head.content;
    QHBoxLayout* line = head.line;
    QVBoxLayout* column = head.column;
    // Without facts, or under a curtain that hides details, no label is made and m_facts stays
    // null, which factsText() answers with an empty string.
    if (!facts.isEmpty()) {
        m_facts = new ElidedText(facts.join(QStringLiteral(" · ")), QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                                 QuillmoorTheme::tertiary(), content);
        column->addWidget(m_facts);
    }
    // The title column keeps its width before the detail does.
    line->addLayout(column, 2);
    line->addSpacing(8);
    line->addWidget(detailView(item, curtain, content, true), 1);

    auto* row = QuillmoorButton::row(content, 0, this);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(InboxRowText::openIn(item.agent));
    m_row = row;
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(rowButtonSlot(row));
    // The hint and the action are empty: a running session offers no dismissal, neither here nor
    // in its menu.
    makeInboxRowAccessible(row, spoken(item, facts, curtain, locale), QString(), {});
    const QString id = item.id;
    const InboxRowActions rowActions = m_actions;
    connect(row, &QAbstractButton::clicked, this, [rowActions, id] { rowActions.open(id); });
    setOpacity(row, m_opacity);
}

// The facts come from the caller, already emptied under a curtain. For the title "Build", the
// detail "Compiling" and the facts "3 min" and "2 files" it gives "Build, working. Compiling 3
// min, 2 files".
QString WorkingRow::spoken(const InboxItem& item, const QStringList& facts, const Curtain& curtain, const QLocale&) {
    return InboxRowText::shownTitle(item, curtain) + rowText(", working. ") + spokenNoteOrDetail(item, curtain) +
           QLatin1Char(' ') + facts.join(QStringLiteral(", "));
}

QString WorkingRow::factsText() const {
    return m_facts ? m_facts->text() : QString();
}

QMenu* WorkingRow::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QString id = m_item.id;
    const InboxRowActions actions = m_actions;
    menu->addAction(InboxRowText::openIn(m_item.agent), menu, [actions, id] { actions.open(id); });
    menu->addSeparator();
    AlertModeButtons::add(menu, actions.mode(id), [actions, id](SessionAlertMode mode) {
        if (actions.setAlertMode)
            actions.setAlertMode(mode, id);
    });
    return menu;
}

void WorkingRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // Deletes the menu on closing, as in FinishedRow.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace quillmoor

#include "moc_inbox_rows.cpp"
