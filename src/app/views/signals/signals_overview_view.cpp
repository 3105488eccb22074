/*
 * Draws the store's signal cards as one vertical list and keeps it in step with the store. The
 * store's changed signal runs refresh, which compares the new cards with the ones last drawn and,
 * on a difference, has build make a whole new content widget and swaps it in for the old one.
 * Single cards are not updated in place. The static helpers choose a card's text, symbol and
 * colour from the card alone, so they can be called without a view.
 */
#include "app/views/signals/signals_overview_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/page_content_swap.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// The title starts at the symbol's width plus the head row's spacing, 24 + 12 = 36, and the detail
// and footer use that as their left margin to line up under it. Change the three together.
constexpr int kSignalCardIndent = 36;
constexpr int kSignalSymbolWidth = 24;

// Builds one card from the top down: the head row, the detail sentence, then a footer if there is
// something to put in it. All widgets hang under the returned block, so they go when the
// swapped-out content goes.
QWidget* signalCardBlock(const SignalCard& card, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("signalCard"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* glyph = new SymbolView(card.symbol, T::pixelSize(T::Font::body), T::secondary(), block);
    glyph->setFixedWidth(kSignalSymbolWidth);
    hideFromAccessibility(glyph);
    head->addWidget(glyph, 0, Qt::AlignVCenter);
    QFont titleFont = T::font(T::Font::body);
    titleFont.setWeight(QFont::Medium);
    QLabel* title = plainLabel(card.title, titleFont, T::text(), block);
    title->setObjectName(QStringLiteral("signalCardTitle"));
    head->addWidget(title, 0, Qt::AlignVCenter);
    // The stretch pushes the value to the right edge. The fixed 8 after it keeps a gap between
    // title and value when the row is too narrow for the stretch to have any width.
    head->addStretch(1);
    head->addSpacing(8);
    // Colour and triangle are decided by two separate tests, so a warning card that is not
    // alarming gets its triangle in the secondary colour.
    const QColor valueColor = SignalsOverviewView::alarming(card) ? T::danger() : T::secondary();
    if (SignalsOverviewView::warns(card)) {
        auto* triangle = new SymbolView(QStringLiteral("exclamationmark.triangle"), T::pixelSize(T::Font::body),
                                        valueColor, block);
        triangle->setObjectName(QStringLiteral("signalCardWarning"));
        hideFromAccessibility(triangle);
        head->addWidget(triangle, 0, Qt::AlignVCenter);
    }
    QLabel* value = plainLabel(card.value, T::font(T::Font::body), valueColor, block);
    value->setObjectName(QStringLiteral("signalCardValue"));
    // One line: a long value is cut rather than wrapped.
    value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    head->addWidget(value, 0, Qt::AlignVCenter);
    column->addLayout(head);

    QLabel* detail = plainLabel(card.detail, T::font(T::Font::callout), T::secondary(), block);
    detail->setObjectName(QStringLiteral("signalCardDetail"));
    detail->setWordWrap(true);
    detail->setContentsMargins(kSignalCardIndent, 0, 0, 0);
    column->addWidget(detail);

    // A card with neither a time nor a link gets no footer row. With just one of them, the stretch
    // still keeps the time at the left and the link at the right.
    if (card.updatedAt || card.url) {
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(kSignalCardIndent, 0, 0, 0);
        if (card.updatedAt) {
            QLabel* updated = plainLabel(SignalsOverviewView::updatedText(*card.updatedAt),
                                         T::font(T::Font::caption), T::secondary(), block);
            updated->setObjectName(QStringLiteral("signalCardUpdated"));
            footer->addWidget(updated, 0, Qt::AlignVCenter);
        }
        footer->addStretch(1);
        // The click handler below keeps its own copy of the address, because `card` is borrowed
        // for the build while the button lives on after it.
        if (card.url) {
            const auto [text, symbol] = SignalsOverviewView::linkLabel(card);
            QuillmoorButton* link = QuillmoorButton::action(text, false, false, block);
            link->setSymbol(symbol);
            link->setObjectName(QStringLiteral("signalCardLink"));
            // The app's own links come back to its handler in process; the rest go to
            // the desktop's browser.
            QObject::connect(link, &QAbstractButton::clicked, link, [url = *card.url] { QDesktopServices::openUrl(url); });
            footer->addWidget(link, 0, Qt::AlignVCenter);
        }
        column->addLayout(footer);
    }
    return block;
}

}  // namespace

// Takes seconds since the epoch and turns them into whole milliseconds, cutting any finer
// fraction. For example, 54060 in UTC is 15:01 on the first day of 1970, and just that time of day
// is shown.
QString SignalsOverviewView::updatedText(double at, const QLocale& locale, const QTimeZone& zone) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(at * 1000), zone);
    return QStringLiteral("Updated ") + timeOfDayText(when.time(), locale);
}

// A card without a link would also get the "Open" label, so signalCardBlock asks for it after
// checking that there is one. A web link on a card titled "Mixpanel" reads "Open Mixpanel".
std::pair<QString, QString> SignalsOverviewView::linkLabel(const SignalCard& card) {
    if (card.url && card.url->scheme() == QStringLiteral("quillmoor"))
        return {QStringLiteral("Connection settings"), QStringLiteral("gearshape")};
    return {QStringLiteral("Open ") + card.title, QStringLiteral("arrow.up.right")};
}

bool SignalsOverviewView::alarming(const SignalCard& card) { return card.isAlarming(); }

// Case is ignored, so "Warning" and "ATTENTION" count too.
bool SignalsOverviewView::warns(const SignalCard& card) {
    const QString severity = card.severity.toLower();
    return severity == QStringLiteral("warning") || severity == QStringLiteral("attention");
}

// The first refresh runs here by hand, so the list is filled without waiting for the store to
// change.
SignalsOverviewView::SignalsOverviewView(QuillmoorStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("integrationOverview"));
    m_holder = new QVBoxLayout(this);
    m_holder->setContentsMargins(0, 0, 0, 0);
    connect(&m_store, &QuillmoorStore::changed, this, &SignalsOverviewView::refresh);
    refresh();
}

// Counts dividers at any depth of the current content, and gives 0 while there is none.
int SignalsOverviewView::dividerCount() const {
    return m_content ? int(m_content->findChildren<QuillmoorDivider*>().size()) : 0;
}

// m_shown starts without a value, which equals no list, so the first call builds even when there
// are no cards. After that, a store change that leaves the cards equal costs one comparison and
// keeps the widgets.
void SignalsOverviewView::refresh() {
    QList<SignalCard> cards = m_store.signalCards();
    if (m_shown == cards)
        return;
    swapPageContent(m_holder, m_content, build(cards));
    m_shown = std::move(cards);
}

QWidget* SignalsOverviewView::build(const QList<SignalCard>& cards) {
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Taking last() of an empty list is not allowed, hence the check. Ids a, b, c give two
    // dividers; ids a, b, a give one, after b.
    const QString lastId = cards.isEmpty() ? QString() : cards.last().id;
    for (const SignalCard& card : cards) {
        list->addWidget(signalCardBlock(card, content));
        // Every card that shares the last card's id goes without one.
        if (card.id != lastId)
            list->addWidget(new QuillmoorDivider(content));
    }
    return content;
}

}  // namespace quillmoor

#include "moc_signals_overview_view.cpp"
