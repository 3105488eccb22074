/*
 * Draws one entry of the clipboard list and turns clicks on it into callbacks or a quick action. A
 * wide button paints the symbol or colour swatch, the title and the detail line, while the row
 * around it owns the trailing action buttons, the hover background and the context menu. The item
 * and the reference time are taken at construction. After that, hover changes and the curtain's
 * callback both lead to refresh, which passes the content to the button again and decides which
 * actions show. Heights come from static functions, so they can be asked for without building a
 * row.
 */
#include "app/views/clipboard/clipboard_row.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/foundation/relative_time_text.h"
#include "core/clipboard/clipboard_classifier.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// Every text here is looked up in the one "Quillmoor" context. refresh compares a translated title
// with the title passed in, which only matches if both come from the same translation.
QString rowTr(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

constexpr double kRowLeadingWidth = 20;
constexpr double kRowLeadingHeight = 28;
constexpr double kRowLeadingSpacing = 12;
constexpr double kRowLineSpacing = 4;
constexpr double kRowSwatch = 16;
constexpr int kRowVerticalMargin = 4;
constexpr int kRowActionSide = 24;

// Shared by heightFor and paintEvent, so the height that is measured belongs to the font that is
// painted.
QFont titleFont(const ClipboardItem& item) {
    if (item.kind() == ClipboardKind::code) {
        QFont font = T::font(T::Font::code);
        font.setWeight(QFont::Medium);
        return font;
    }
    return T::font(T::Font::body);
}

// Gives no value for other kinds, and also for a colour item whose trimmed text the classifier
// can't read. Such an item is shown with its kind's symbol instead of a swatch.
std::optional<ClipboardClassifier::Color> swatchColor(const ClipboardItem& item) {
    if (item.kind() != ClipboardKind::color)
        return std::nullopt;
    return ClipboardClassifier::color(item.text().trimmed());
}

}  // namespace

// ---------------------------------------------------------------- main button

ClipboardRowButton::ClipboardRowButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // The fixed vertical policy makes the height from sizeHint binding, while the width takes what
    // the row's layout has left.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ClipboardRowButton::setContent(const ClipboardItem& item, const QString& detail, bool curtained) {
    m_item = item;
    m_detail = detail;
    m_curtained = curtained;
    // The size hint depends on the item's kind through the title font, so the layout has to ask
    // for it again.
    updateGeometry();
    update();
}

// Empty without an item and when paintEvent draws a swatch instead. A curtained colour item does
// get a symbol, as its swatch would show the colour that was copied.
QString ClipboardRowButton::leadingSymbol() const {
    if (!m_item)
        return {};
    if (!m_curtained && swatchColor(*m_item))
        return {};
    return ClipboardRow::kindSymbol(*m_item);
}

// Counts the curtain bar's height whether or not the curtain is drawn, so a row keeps its height
// when the curtain changes. Without an item the title counts as 0 and the bar's height stands in.
// For example, a title of 17.2 and a detail of 14.5, with a bar no taller than the title, give
// 17.2 + 4 + 14.5 = 35.7, rounded up to 36. The result is never below 28, the height of the
// leading area.
int ClipboardRowButton::heightFor(const ClipboardItem* item) {
    const double title = item ? QFontMetricsF(titleFont(*item)).height() : 0;
    const double detail = QFontMetricsF(T::font(T::Font::caption)).height();
    const double height = std::max(kRowLeadingHeight, std::max<double>(title, CurtainBar::barHeight) +
                                                          kRowLineSpacing + detail);
    return int(std::ceil(height));
}

QSize ClipboardRowButton::sizeHint() const {
    return {200, heightFor(m_item ? &*m_item : nullptr)};
}

// Leaves 40 pixels for text after the leading area and its gap: 20 + 12 + 40 = 72. Longer text is
// elided when painted, so it doesn't force the row wider.
QSize ClipboardRowButton::minimumSizeHint() const {
    return {int(kRowLeadingWidth + kRowLeadingSpacing + 40), sizeHint().height()};
}

void ClipboardRowButton::paintEvent(QPaintEvent*) {
    if (!m_item)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QRectF leading(0, (bounds.height() - kRowLeadingHeight) / 2, kRowLeadingWidth, kRowLeadingHeight);
    // Must follow the same condition as leadingSymbol, which returns an empty name exactly when a
    // swatch is drawn here.
    const std::optional<ClipboardClassifier::Color> color = m_curtained ? std::nullopt : swatchColor(*m_item);
    if (color) {
        // Centred in the 20 wide leading area, the 16 wide swatch runs from x = 2 to x = 18.
        const QRectF circle(leading.center().x() - kRowSwatch / 2, leading.center().y() - kRowSwatch / 2, kRowSwatch,
                            kRowSwatch);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(float(color->red), float(color->green), float(color->blue)));
        painter.drawEllipse(circle);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(T::white(1, 0.25), 0.5));
        // The pen is 0.5 wide and straddles its path, so an inset of 0.25 keeps the outline's
        // outer edge on the swatch's own edge.
        painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    } else {
        const double glyph = T::pixelSize(T::Font::body);
        QuillmoorSymbols::paint(painter,
                                QRectF(leading.center().x() - glyph / 2, leading.center().y() - glyph / 2, glyph, glyph),
                                leadingSymbol(), T::secondary(), glyph);
    }

    const double textLeft = kRowLeadingWidth + kRowLeadingSpacing;
    // Clamped at 0, since a button narrower than the 32 pixels before the text would otherwise
    // give a negative width to elide to.
    const double textWidth = std::max(0.0, bounds.width() - textLeft);
    const QFont title = titleFont(*m_item);
    const QFont caption = T::font(T::Font::caption);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF detailMetrics(caption);
    // Only a curtained title is made at least as tall as the bar. heightFor reserves room for the
    // taller of the two, and centring the block spreads any spare height above and below.
    const double titleHeight = m_curtained ? std::max<double>(titleMetrics.height(), CurtainBar::barHeight)
                                           : titleMetrics.height();
    const double block = titleHeight + kRowLineSpacing + detailMetrics.height();
    const double top = (bounds.height() - block) / 2;
    if (m_curtained) {
        CurtainBar::paintBar(painter,
                             QRectF(textLeft, top + (titleHeight - CurtainBar::barHeight) / 2, CurtainBar::barWidth,
                                    CurtainBar::barHeight),
                             ViewContext::of(this).environment().highContrast());
    } else {
        painter.setFont(title);
        painter.setPen(T::text());
        // Drawing at a point places the baseline there, not the top of the text, so the ascent is
        // added. The detail line below does the same.
        painter.drawText(QPointF(textLeft, top + titleMetrics.ascent()),
                         titleMetrics.elidedText(HiddenCharacters::revealLine(m_item->preview()), Qt::ElideRight, textWidth));
    }
    painter.setFont(caption);
    painter.setPen(T::secondary());
    painter.drawText(QPointF(textLeft, top + titleHeight + kRowLineSpacing + detailMetrics.ascent()),
                     detailMetrics.elidedText(m_detail, Qt::ElideRight, textWidth));
}

// ---------------------------------------------------------------- row

ClipboardRow::ClipboardRow(const ClipboardItem& item, const QString& useTitle, std::function<void()> use,
                           std::function<void()> pin, std::function<void()> remove, double now, QWidget* parent)
    : QWidget(parent),
      m_item(item),
      m_useTitle(useTitle),
      m_now(now),
      m_use(std::move(use)),
      m_pin(std::move(pin)),
      m_remove(std::move(remove)),
      m_smart(smartAction(item)) {
    setObjectName(QStringLiteral("clipboardRow"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, kRowVerticalMargin, 8, kRowVerticalMargin);
    layout->setSpacing(8);
    m_main = new ClipboardRowButton(this);
    m_main->setObjectName(QStringLiteral("clipboardRowMain"));
    // Calling an empty std::function throws, so each callback is tested first and a row may be
    // built without some of them.
    connect(m_main, &QAbstractButton::clicked, this, [this] {
        if (m_use)
            m_use();
    });
    layout->addWidget(m_main, 1);

    m_trailing = new QWidget(this);
    m_trailing->setObjectName(QStringLiteral("clipboardRowActions"));
    hideFromAccessibility(m_trailing);
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(0);
    // The stretch keeps the buttons at the right edge. When refresh hides the others, the pin
    // button moves into the outermost place.
    trailing->addStretch(1);
    if (m_smart) {
        m_smartButton = QuillmoorButton::icon(m_smart->symbol, kRowActionSide, m_trailing);
        m_smartButton->setToolTip(m_smart->title);
        m_smartButton->setAccessibleName(m_smart->title);
        // The lambda holds its own copy of the action and needs nothing from the row.
        connect(m_smartButton, &QAbstractButton::clicked, this, [action = *m_smart] { perform(action); });
        trailing->addWidget(m_smartButton);
    }
    // The pin icon and title are set only here, from the item given to the constructor. refresh
    // doesn't change them.
    m_pinButton = QuillmoorButton::icon(item.pinned() ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                                        kRowActionSide, m_trailing);
    //: Button of a clipboard row.
    const QString pinTitle = item.pinned() ? rowTr("Unpin") : rowTr("Pin");
    m_pinButton->setToolTip(pinTitle);
    m_pinButton->setAccessibleName(pinTitle);
    connect(m_pinButton, &QAbstractButton::clicked, this, [this] {
        if (m_pin)
            m_pin();
    });
    trailing->addWidget(m_pinButton);
    m_removeButton = QuillmoorButton::icon(QStringLiteral("xmark"), kRowActionSide, m_trailing);
    //: Button of a clipboard row.
    m_removeButton->setToolTip(rowTr("Remove"));
    m_removeButton->setAccessibleName(rowTr("Remove"));
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] {
        if (m_remove)
            m_remove();
    });
    trailing->addWidget(m_removeButton);
    m_trailing->setFixedWidth(trailingWidth());
    layout->addWidget(m_trailing);

    m_curtain.follow([this] { refresh(); });
    // Sets the first state. It has to come after all the children are made, because refresh uses
    // the main button, the trailing area and the remove button without testing them.
    refresh();
}

// Has to agree with the margins set in the constructor. The smallest result is 28 + 2 * 4 = 36.
int ClipboardRow::heightFor(const ClipboardItem& item) {
    // The layout's margins around the button, which is taller than the trailing buttons.
    return std::max(ClipboardRowButton::heightFor(&item), kRowActionSide) + 2 * kRowVerticalMargin;
}

// The time is the one part that is always there. A single-line item without a source app shows
// just that, with no separator.
QString ClipboardRow::detail(const ClipboardItem& item, double now) {
    QStringList parts;
    if (item.sourceApp())
        parts << *item.sourceApp();
    parts << RelativeTimeText::ago(item.copiedAt(), now);
    if (item.lineCount() > 1)
        parts << QString::number(item.lineCount()) + QStringLiteral(" lines");
    return parts.join(QStringLiteral(" · "));
}

// Works out the quick action from the item's kind and its trimmed text. No value means that the
// row gets no quick action button, a narrower trailing area and one menu entry fewer.
std::optional<ClipboardRow::SmartAction> ClipboardRow::smartAction(const ClipboardItem& item) {
    const QString trimmed = item.text().trimmed();
    switch (item.kind()) {
    case ClipboardKind::link: {
        const QUrl url(trimmed, QUrl::StrictMode);
        // Only web links open: the classifier calls nothing else a link.
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            return std::nullopt;
        //: Quick action of a clipboard row holding a web link.
        return SmartAction{SmartAction::Kind::openLink, rowTr("Open link"), QStringLiteral("arrow.up.right"),
                           url.toString()};
    }
    case ClipboardKind::email: {
        const QUrl url(QStringLiteral("mailto:") + trimmed, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        //: Quick action of a clipboard row holding an e-mail address.
        return SmartAction{SmartAction::Kind::writeEmail, rowTr("Write email"), QStringLiteral("square.and.pencil"),
                           url.toString()};
    }
    case ClipboardKind::color: {
        // The converted text serves as both the title's argument and the target, so the button
        // names exactly what it will copy.
        const std::optional<QString> css = ClipboardClassifier::cssRGB(trimmed);
        if (!css)
            return std::nullopt;
        //: Quick action of a clipboard row holding a colour; %1 is like "rgb(255, 128, 0)".
        return SmartAction{SmartAction::Kind::copyColor, rowTr("Copy as %1").arg(*css), QStringLiteral("eyedropper"),
                           *css};
    }
    case ClipboardKind::text:
    case ClipboardKind::code:
        break;
    }
    return std::nullopt;
}

QString ClipboardRow::kindSymbol(const ClipboardItem& item) {
    switch (item.kind()) {
    case ClipboardKind::text: return QStringLiteral("text.alignleft");
    case ClipboardKind::link: return QStringLiteral("link");
    case ClipboardKind::email: return QStringLiteral("envelope");
    case ClipboardKind::color: return QStringLiteral("paintpalette");
    case ClipboardKind::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    return QStringLiteral("text.alignleft");
}

// Relies on the target having been built by smartAction: a URL for the first two kinds, plain text
// for the colour.
void ClipboardRow::perform(const SmartAction& action) {
    switch (action.kind) {
    case SmartAction::Kind::openLink:
    case SmartAction::Kind::writeEmail:
        QDesktopServices::openUrl(QUrl(action.target));
        break;
    case SmartAction::Kind::copyColor:
        // An ordinary copy, not the app's own: the history records the converted text.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear(QClipboard::Clipboard);
            clipboard->setText(action.target, QClipboard::Clipboard);
        }
        break;
    }
}

// Room for three or two buttons, at 24 each and without spacing: 3 * 24 = 72, 2 * 24 = 48. These
// numbers must change along with kRowActionSide.
int ClipboardRow::trailingWidth() const {
    return m_smart ? 72 : 48;
}

void ClipboardRow::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    refresh();
}

// isHidden asks about a widget's own state, not whether its parents are on screen. The trailing
// area is therefore tested as well, since refresh hides the pin button only through it.
QList<QuillmoorButton*> ClipboardRow::visibleActions() const {
    QList<QuillmoorButton*> shown;
    for (QuillmoorButton* button : {m_smartButton, m_pinButton, m_removeButton}) {
        if (button && !button->isHidden() && !m_trailing->isHidden())
            shown << button;
    }
    return shown;
}

// Mirrors the entries and order of contextMenuEvent, with an empty string in the separator's
// place. A change to one needs the same change in the other.
QStringList ClipboardRow::menuTitles() const {
    QStringList titles{m_useTitle, QString()};
    if (m_smart)
        titles << m_smart->title;
    titles << (m_item.pinned() ? rowTr("Unpin") : rowTr("Pin")) << rowTr("Remove");
    return titles;
}

// Can be run any number of times, as it derives everything from the item, the hover state and the
// curtain. The detail line keeps using the time given at construction, so it doesn't age while the
// row exists.
void ClipboardRow::refresh() {
    const bool hidden = m_curtain.hides();
    m_main->setContent(m_item, detail(m_item, m_now), hidden);
    m_main->setAccessibleName(hidden ? Curtain::placeholder() : HiddenCharacters::revealLine(m_item.preview()));
    //: Accessibility hint of a clipboard row that pastes.
    const QString hint = m_useTitle == rowTr("Paste") ? rowTr("Pastes this into the app you were using")
                                                      //: Accessibility hint of a clipboard row that copies.
                                                      : rowTr("Copies this to the clipboard");
    //: Accessibility value of a pinned clipboard row.
    m_main->setAccessibleDescription(m_item.pinned() ? rowTr("Pinned") + QStringLiteral(". ") + hint : hint);
    // An empty tooltip shows nothing, so hovering doesn't reveal a curtained text. Otherwise the
    // text is cut to tooltipLength.
    m_main->setToolTip(hidden ? QString() : m_item.text().left(tooltipLength));
    // A pinned row keeps its pin button without hover, while the other two need hover. The layout
    // gives a hidden trailing area's width to the main button, so the title may be elided
    // differently on hover.
    m_trailing->setVisible(m_hovered || m_item.pinned());
    if (m_smartButton)
        m_smartButton->setVisible(m_hovered);
    m_removeButton->setVisible(m_hovered);
    // The hover background is painted by the row itself, so the row needs its own repaint besides
    // the button's.
    update();
}

void ClipboardRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

// Qt sends this when the pointer leaves the row as a whole. Moving onto one of its child buttons
// doesn't count, so the actions stay while the pointer is over them.
void ClipboardRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ClipboardRow::paintEvent(QPaintEvent*) {
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), T::white(1, 0.06));
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(m_useTitle, this, [this] {
        if (m_use)
            m_use();
    });
    menu.addSeparator();
    if (m_smart)
        menu.addAction(m_smart->title, this, [action = *m_smart] { perform(action); });
    menu.addAction(m_item.pinned() ? rowTr("Unpin") : rowTr("Pin"), this, [this] {
        if (m_pin)
            m_pin();
    });
    menu.addAction(rowTr("Remove"), this, [this] {
        if (m_remove)
            m_remove();
    });
    // Blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(event->globalPos());
}

}  // namespace quillmoor

#include "moc_clipboard_row.cpp"
