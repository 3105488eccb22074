/*
 * Builds the card for an inbox item that needs the user, with the actions, texts, one-line label
 * and accessible interface it is made from. Item text passes the curtain first and
 * HiddenCharacters after it, then goes to a label or the spoken name. A click, the context menu
 * and the screen reader's actions all end in the same `InboxRowActions`: opening clears the thread
 * and then opens it, dismissing only clears it. The card takes its texts once, in its constructor,
 * and keeps the item and the actions for the menu.
 */
#include "app/views/inbox/attention_card.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "app/ui/agent_mark.h"
#include "app/views/inbox/alert_mode_menu.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "core/foundation/time_of_day.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

// `makeInboxRowAccessible` sets this property and `rowFactory` looks for it; a widget without it
// keeps its usual accessible interface.
constexpr const char* kRowProperty = "quillmoorInboxRow";

QString inboxText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

// Holds a row's dismiss action for its accessible interface.
class DismissHolder : public QObject {
public:
    DismissHolder(std::function<void()> run, QObject* parent) : QObject(parent), m_run(std::move(run)) {
        setObjectName(QStringLiteral("inboxRowDismiss"));
    }
    void run() const {
        if (m_run)
            m_run();
    }

private:
    std::function<void()> m_run;
};

// DismissHolder has no Q_OBJECT, so findChild cannot tell it from another QObject by type. The
// object name alone picks it out, and no other direct child of a row may use that name. Null means
// the row has no dismiss action.
DismissHolder* dismissHolder(const QWidget* widget) {
    return widget->findChild<DismissHolder*>(QStringLiteral("inboxRowDismiss"), Qt::FindDirectChildrenOnly);
}

// One element per row: its children are not read, and "Dismiss" is a named action.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Name and description are returned as set on the widget, so an empty one stays empty; other
    // texts keep Qt's own handling.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        if (t == QAccessible::Description)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
    // Whatever is listed here must be handled in `doAction`, which compares the same strings.
    // "Dismiss" is listed only while the row holds a dismiss action.
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (dismissHolder(widget()))
            names << dismissName();
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // Pressing goes through click(), so it runs the same slots as the mouse; on a row that
            // is not a button it does nothing.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                button->click();
        } else if (name == dismissName()) {
            if (const DismissHolder* holder = dismissHolder(widget()))
                holder->run();
        }
    }
    static QString dismissName() { return inboxText("Dismiss"); }
};

// Qt offers factories objects of many kinds, so null must be returned for anything that is not a
// marked row; Qt then goes on to other factories.
QAccessibleInterface* rowFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(kRowProperty).toBool())
        return nullptr;
    return new RowAccessible(widget);
}

QLabel* makeLabel(const QString& value, QuillmoorTheme::Font font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setFont(QuillmoorTheme::font(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Inside a button a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    // Without this, QLabel guesses the format and would render markup found in an item's text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// --- actions ---

InboxRowActions InboxRowActions::fromStore(QuillmoorStore& store) {
    InboxRowActions actions;
    // The functions can outlive the store. The QPointer turns null when the store is destroyed;
    // the actions then do nothing and the mode reads as interrupt.
    QPointer<QuillmoorStore> held(&store);
    actions.clearThread = [held](const QString& id) {
        if (held)
            held->clearThread(id);
    };
    actions.openThread = [held](const QString& id) {
        if (held)
            held->openThread(id);
    };
    actions.alertMode = [held](const QString& id) {
        if (!held)
            return SessionAlertMode::interrupt;
        return held->alertModes().mode(id, held->modules().settings().newSessionAlerts());
    };
    actions.setAlertMode = [held](SessionAlertMode mode, const QString& id) {
        if (held)
            held->setAlertMode(mode, id);
    };
    return actions;
}

// Clears before it opens. Either function may be empty and is then skipped, so a partly filled set
// of actions still works.
void InboxRowActions::open(const QString& id) const {
    if (clearThread)
        clearThread(id);
    if (openThread)
        openThread(id);
}

void InboxRowActions::dismiss(const QString& id) const {
    if (clearThread)
        clearThread(id);
}

SessionAlertMode InboxRowActions::mode(const QString& id) const {
    return alertMode ? alertMode(id) : SessionAlertMode::interrupt;
}

// --- texts ---

QString InboxRowText::displayName(Agent agent) {
    return agentName(agent);
}

std::optional<QString> InboxRowText::watchNote(const InboxItem& item, const QLocale& locale) {
    if (!item.lastSeen)
        return std::nullopt;
    // `lastSeen` is in seconds since the epoch and Qt wants milliseconds: 1000.5 becomes 1000500.
    // Only the local time of day is kept, so the note does not tell one day from another.
    const QTime time = QDateTime::fromMSecsSinceEpoch(qint64(*item.lastSeen * 1000)).time();
    return QStringLiteral("Not watching · last seen ") + timeOfDayText(time, locale);
}

QString InboxRowText::shownTitle(const InboxItem& item, const Curtain& curtain) {
    // The card's title and its spoken label both come from here, so a title the curtain changes is
    // changed for the eye and the ear alike.
    return HiddenCharacters::revealLine(curtain.title(item.title, item.agent));
}

QString InboxRowText::openIn(Agent agent) {
    return inboxText("Open in %1").arg(displayName(agent));
}

QString InboxRowText::opensHint(Agent agent) {
    return inboxText("Opens this %1 session").arg(displayName(agent));
}

QString InboxRowText::spokenDetail(const InboxItem& item, const Curtain& curtain) {
    // When the curtain gives nothing to speak, the detail is an empty string.
    return HiddenCharacters::revealLine(curtain.text(item.detail, CurtainField::lastLine).spoken().value_or(QString()));
}

// --- shared views ---

ElidedText::ElidedText(const QString& value, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(HiddenCharacters::revealLine(value)), m_color(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& value) {
    // One line of outside text: its direction controls and line breaks are shown, not obeyed.
    const QString shown = HiddenCharacters::revealLine(value);
    // Compares the text after conversion, the form that is stored; comparing the raw value would
    // cause needless layout and repaint whenever the conversion changes something.
    if (shown == m_text)
        return;
    m_text = shown;
    updateGeometry();
    update();
}

// Tabular digits are measured differently, so the size hint changes along with the drawing.
void ElidedText::setTabularDigits(bool tabular) {
    m_tabular = tabular;
    updateGeometry();
    update();
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = m_tabular ? int(std::ceil(TabularDigits::width(font(), m_text)))
                                : metrics.horizontalAdvance(m_text);
    // The spare pixel keeps rounding from eliding text that gets just its hinted width: a tabular
    // width of 40.2 is rounded up to 41 and hinted as 42.
    return {width + 1, metrics.height()};
}

QSize ElidedText::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the text as far as it needs; `paintEvent` then
    // elides it.
    return {0, QFontMetrics(font()).height()};
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    // This branch does not elide, so tabular text needs its full hinted width. The baseline
    // centres the line by hand: in a height of 20, a font of height 16 and ascent 12 gives 2 + 12
    // = 14.
    if (m_tabular) {
        const QFontMetricsF metrics(font());
        const double textWidth = TabularDigits::width(font(), m_text);
        const double x = (m_alignment & Qt::AlignRight) ? width() - textWidth : 0;
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        TabularDigits::draw(painter, QPointF(x, baseline), font(), m_text);
        return;
    }
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), int(m_alignment), shown);
}

void makeInboxRowAccessible(QWidget* widget, const QString& name, const QString& description,
                            std::function<void()> dismiss) {
    // A static initialiser installs the factory once for the process, at the first row, however
    // many rows follow.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the name: changing the name raises an accessibility event, which may create the
    // widget's interface, and Qt keeps that one. Marked later, the row could be left with a plain
    // button's interface.
    widget->setProperty(kRowProperty, true);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
    // A repeated call replaces the earlier action, so a row has at most one holder; an empty
    // `dismiss` takes the action away.
    delete dismissHolder(widget);
    if (dismiss)
        new DismissHolder(std::move(dismiss), widget);
}

// Takes the route a screen reader takes, through the accessible interface. False means the widget
// has no interface, no actions or no "Dismiss" among them; true means the action was run.
bool triggerDismissAction(QWidget* widget) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    if (!element || !element->actionInterface())
        return false;
    if (!element->actionInterface()->actionNames().contains(RowAccessible::dismissName()))
        return false;
    element->actionInterface()->doAction(RowAccessible::dismissName());
    return true;
}

// --- the card ---

AttentionCard::AttentionCard(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
                             QWidget* parent)
    : QuillmoorCardButton(QuillmoorTheme::gold(), parent), m_item(item), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("attentionCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const QLocale locale;
    QHBoxLayout* layout = contentLayout();
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new AgentMark(item.agent, markSize, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(column, 1);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // The title has the row's stretch and may shrink to nothing, so a long one is elided and the
    // age beside it keeps its place.
    m_title = new ElidedText(InboxRowText::shownTitle(item, curtain),
                             QuillmoorTheme::font(QuillmoorTheme::Font::headline), QuillmoorTheme::text(), this);
    top->addWidget(m_title, 1);
    top->addSpacing(8);
    auto* age = new ElidedText(Inbox::age(item.at, now, locale), QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                               QuillmoorTheme::tertiary(), this);
    age->setObjectName(QStringLiteral("age"));
    age->setTabularDigits(true);
    // Fixed, because tabular text is drawn without eliding and would be cut off if the layout
    // narrowed it.
    age->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(age, 0, Qt::AlignRight);
    column->addLayout(top);

    // Just one of `m_detailBar` and `m_detail` is made, so code that reads `m_detail` must expect
    // null under a curtain that hides details.
    if (curtain.hidesDetails()) {
        m_detailBar = new CurtainBar(Curtain::placeholder(), this);
        column->addWidget(m_detailBar, 0, Qt::AlignLeft);
    } else {
        m_detail = makeLabel(item.detail.isEmpty() ? inboxText("Waiting for your input") : HiddenCharacters::reveal(item.detail),
                             QuillmoorTheme::Font::callout, QuillmoorTheme::gold(), this);
        m_detail->setWordWrap(true);
        // Room for two lines at most: with a line spacing of 16 the label stops at 32 and the rest
        // of a longer detail is cut off.
        m_detail->setMaximumHeight(2 * QFontMetrics(m_detail->font()).lineSpacing());
        // Ignoring the width hint keeps a long detail from widening the card; the label wraps in
        // the width it is given.
        m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        column->addWidget(m_detail);
    }

    auto* metaLine = new QHBoxLayout;
    metaLine->setSpacing(4);
    m_meta = new ElidedText(meta(item, now, curtain, locale), QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                            QuillmoorTheme::tertiary(), this);
    metaLine->addWidget(m_meta);
    auto* arrow = new QLabel(this);
    const int glyph = QuillmoorTheme::pixelSize(QuillmoorTheme::Font::callout);
    arrow->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(QStringLiteral("arrow.up.right"), glyph,
                                                                 QuillmoorTheme::tertiary(), devicePixelRatioF())));
    metaLine->addWidget(arrow);
    metaLine->addStretch(1);
    column->addLayout(metaLine);

    setToolTip(InboxRowText::openIn(item.agent));
    // The lambdas hold copies of the id and the actions instead of reading the card's members, so
    // they do not depend on the card while the store changes.
    const QString id = item.id;
    const InboxRowActions rowActions = m_actions;
    makeInboxRowAccessible(this, spoken(item, curtain, locale), InboxRowText::opensHint(item.agent),
                           [rowActions, id] { rowActions.dismiss(id); });
    connect(this, &QAbstractButton::clicked, this, [rowActions, id] { rowActions.open(id); });
}

QString AttentionCard::meta(const InboxItem& item, double now, const Curtain& curtain, const QLocale& locale) {
    // An item with a last-seen time shows the note in place of "Open in", the place and the facts.
    if (const auto note = InboxRowText::watchNote(item, locale))
        return *note + inboxText(" · answer in the terminal there");
    QStringList entries;
    if (const auto place = curtain.text(item.project, CurtainField::place).spoken())
        entries << *place;
    // The place is decided by the curtain's own rule for that field, while the facts go as a whole
    // when details are hidden.
    if (!curtain.hidesDetails())
        entries << item.facts(now, locale);
    // Empty entries would leave two separators in a row. With the place "site" and an empty fact,
    // the line ends in " · site".
    entries.removeAll(QString());
    if (entries.isEmpty())
        return InboxRowText::openIn(item.agent);
    return InboxRowText::openIn(item.agent) + QStringLiteral(" · ") + entries.join(QStringLiteral(" · "));
}

// The row's children are hidden from screen readers, so this one string has to carry title, state
// and detail: "Title, needs you. Detail", then the last-seen note if there is one.
QString AttentionCard::spoken(const InboxItem& item, const Curtain& curtain, const QLocale& locale) {
    QString label = InboxRowText::shownTitle(item, curtain) + inboxText(", needs you. ") +
                    InboxRowText::spokenDetail(item, curtain);
    if (const auto note = InboxRowText::watchNote(item, locale))
        label += QStringLiteral(". ") + *note;
    return label;
}

QMenu* AttentionCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QString id = m_item.id;
    const InboxRowActions actions = m_actions;
    menu->addAction(InboxRowText::openIn(m_item.agent), menu, [actions, id] { actions.open(id); });
    menu->addAction(inboxText("Dismiss"), menu, [actions, id] { actions.dismiss(id); });
    menu->addSeparator();
    // The checked mode is read when the menu is built, so a fresh menu is needed to show a later
    // change.
    AlertModeButtons::add(menu, actions.mode(id), [actions, id](SessionAlertMode mode) {
        if (actions.setAlertMode)
            actions.setAlertMode(mode, id);
    });
    return menu;
}

void AttentionCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu has to outlive this call. It deletes itself on closing;
    // otherwise one menu per right click would stay until the card is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString AttentionCard::detailText() const {
    // Empty while the curtain bar stands in for the detail, which is not the same as an item
    // without detail: that one reads "Waiting for your input".
    return m_detail ? m_detail->text() : QString();
}

QString AttentionCard::metaText() const {
    return m_meta->text();
}

QString AttentionCard::shownTitle() const {
    return m_title->text();
}

}  // namespace quillmoor

#include "moc_attention_card.cpp"
