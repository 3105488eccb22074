/*
 * Draws and lays out the parts of a module pane: section captions, rows, the scroll with its
 * fading bottom edge, and the centred empty state. A row looks up its ViewContext whenever it is
 * shown or moved, and refresh() then swaps the title for a curtain bar or back. The scroll sends
 * range, value and size changes to placeFade(), which settles both the fade's height and its
 * chevron. Several sizes are computed by hand, and the painting code must use the same gaps and
 * margins as the size hints.
 */
#include "app/ui/module_chrome.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/view_environment.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// The bottom edge of a module scroll: clear at the top, the panel's black at the bottom.
class ModuleScrollFade : public QWidget {
public:
    explicit ModuleScrollFade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("moduleScrollFade"));
        // The fade lies on top of the rows. Mouse events have to pass through it to reach them,
        // and without a system background the rows stay visible under the clear part of the
        // gradient.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
    }

    bool more() const { return m_more; }
    // Runs on each scroll step, so an unchanged value returns early and costs no repaint.
    void setMore(bool more) {
        if (m_more == more)
            return;
        m_more = more;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        // The same colour at alpha 0, so only the opacity changes along the gradient and no other
        // tint shows halfway.
        QColor clear = T::notch();
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        // With more rows below, the gradient is already solid at 55% of the height. At a height of
        // 40 that is y 22, exactly where the chevron's pill begins (40 - 18). Without more rows
        // this stop falls on 1 and the next call sets it again.
        gradient.setColorAt(m_more ? 0.55 : 1.0, T::notch());
        gradient.setColorAt(1, T::notch());
        painter.fillRect(rect(), gradient);
        if (!m_more)
            return;
        // More rows below: a chevron in a small capsule, as the panel's controls are drawn.
        const QRectF pill(width() / 2.0 - 18, height() - 18, 36, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::surface());
        // A radius of 8 is half the pill's height of 16, so its ends are fully round. It starts 18
        // above the bottom edge, which leaves 2 pixels free below.
        painter.drawRoundedRect(pill, 8, 8);
        const double glyph = 10;
        QuillmoorSymbols::paint(painter,
                                QRectF(pill.center().x() - glyph / 2, pill.center().y() - glyph / 2, glyph, glyph),
                                QStringLiteral("chevron.down"), T::secondary(), glyph);
    }

private:
    bool m_more = false;
};


QLabel* makeLabel(const QString& text, T::Font font, std::optional<QColor> color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(T::font(font));
    // Without a colour the palette is left alone and the label goes on inheriting its parent's
    // text colour, which the row title depends on.
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

// A symbol drawn in a widget: the row's badge, the empty state's glyph.
class SymbolBadge : public QWidget {
public:
    SymbolBadge(QString symbol, double glyph, int side, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_glyph(glyph) {
        setFixedSize(side, side);
        hideFromAccessibility(this);
    }
    // An empty `disc` draws the glyph alone, as the empty state does.
    void setLook(QColor glyph, std::optional<QColor> disc) {
        m_color = glyph;
        m_disc = disc;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The disc is painted first, because the glyph goes on top of it.
        if (m_disc) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*m_disc);
            painter.drawEllipse(QRectF(rect()));
        }
        QuillmoorSymbols::paint(painter, QRectF(rect()), m_symbol, m_color, m_glyph);
    }

private:
    QString m_symbol;
    double m_glyph;
    QColor m_color = T::secondary();
    std::optional<QColor> m_disc;
};

}  // namespace

ModuleSectionLabel::ModuleSectionLabel(const QString& title, std::optional<qint64> count, QWidget* accessory,
                                       QWidget* parent)
    : QWidget(parent), m_title(title), m_count(count), m_accessory(accessory) {
    // The layout holds only the accessory, pushed to the trailing edge. Title and count are
    // painted in paintEvent(), so the layout knows nothing of their width and sizeHint() has to
    // add them up.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(8);
    layout->addStretch(1);
    if (accessory)
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    setMinimumHeight(20 + 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painted title is no child label that a screen reader could find, so the widget's own
    // name has to carry it.
    setAccessibleName(spokenLabel(title, count));
    setAccessibleRole(this, QAccessible::Heading);
}

// A title "Devices" with a count of 3 gives "Devices, 3". A count of 0 is still spoken; only an
// absent one is left out. The digits here carry no group separators, unlike the painted
// countText().
QString ModuleSectionLabel::spokenLabel(const QString& title, std::optional<qint64> count) {
    return count ? title + QStringLiteral(", ") + QString::number(*count) : title;
}

QString ModuleSectionLabel::countText() const { return m_count ? QLocale().toString(*m_count) : QString(); }

// Adds up what paintEvent() draws plus the accessory. A title of 60.2, a count of 14 and an
// accessory of 20 give 61 + 8 + 14 + 8 + 20 = 111. The line is at least 20 high, and the 4 added
// at the end match the layout's bottom margin.
QSize ModuleSectionLabel::sizeHint() const {
    const QFontMetricsF caption(T::font(T::Font::sectionLabel));
    double width = std::ceil(caption.horizontalAdvance(m_title));
    if (m_count)
        width += 8 + std::ceil(TabularDigits::width(T::font(T::Font::callout), countText()));
    width += 8;
    if (m_accessory)
        width += m_accessory->sizeHint().width();
    const double height = std::max({20.0, caption.height(), m_accessory ? double(m_accessory->sizeHint().height()) : 0.0});
    return {int(std::ceil(width)), int(std::ceil(height)) + 4};
}

void ModuleSectionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont caption = T::font(T::Font::sectionLabel);
    const QFontMetricsF metrics(caption);
    // Caption and count share the first baseline, centred in the 20 px line.
    const double line = height() - 4;
    // Centres the caption's font box in the line and goes down by the ascent: in a line of 20, a
    // font 14 high with an ascent of 11 puts the baseline at 3 + 11 = 14.
    const double baseline = (line - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(caption);
    painter.setPen(T::secondary());
    painter.drawText(QPointF(0, baseline), m_title);
    if (m_count) {
        painter.setPen(T::tertiary());
        // Starts at the rounded-up title width plus 8, the same sum as in sizeHint(). Changing one
        // without the other would clip the count or leave a gap.
        TabularDigits::draw(painter, QPointF(std::ceil(metrics.horizontalAdvance(m_title)) + 8, baseline),
                            T::font(T::Font::callout), countText());
    }
}

ModuleRow::ModuleRow(const Content& content, QWidget* trailing, QWidget* parent) : QWidget(parent), m_content(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new SymbolBadge(content.symbol, T::pixelSize(T::Font::control), 28, this);
    // Selection inverts the badge: the glyph takes the panel's colour and the disc the text
    // colour.
    badge->setLook(content.selected ? T::notch() : content.tint, content.selected ? T::text() : T::elevated());
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    // The title takes the surrounding text colour: a row button sets it.
    // Row titles are outside names (devices, events): shown in their own order.
    m_title = makeLabel(HiddenCharacters::revealLine(content.title), content.selected ? T::Font::headline : T::Font::body, std::nullopt, this);
    m_title->setWordWrap(false);
    // Ignoring the title's width hint keeps a long name from widening the row; the title gets
    // whatever width the column has and is cut there.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(0);
    column->addWidget(m_title);
    m_bar = new CurtainBar(Curtain::placeholder(), this);
    column->addWidget(m_bar);
    // This detail has no part in refresh(), so it stays readable while the title is curtained.
    // Only text that may be seen then belongs in it.
    if (content.curtainSafeDetail) {
        m_detail = makeLabel(*content.curtainSafeDetail, T::Font::callout, T::secondary(), this);
        m_detail->setWordWrap(true);
        // Room for two lines, rounded up: a line spacing of 17.2 gives 34.4 and so 35 pixels.
        // Further lines are cut off.
        m_detail->setMaximumHeight(int(std::ceil(QFontMetricsF(m_detail->font()).lineSpacing() * 2)));
        column->addWidget(m_detail);
    }
    row->addLayout(column, 1);
    // The gap to the trailing view: spacing, a spacer of at least 8, spacing.
    row->addSpacing(8);
    if (trailing) {
        // Fixed at its own width, so spare room goes to the text column, which has the stretch.
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refresh();
}

// A row without a curtain pane is never curtained, and its context is not asked.
bool ModuleRow::titleCurtained() const {
    return m_content.curtainPane && ViewContext::of(this).environment().curtain.hides(*m_content.curtainPane);
}

bool ModuleRow::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // A row may be built before it is placed, so the context is looked up again on show and on
        // each move. Dropping the old connection first keeps one signal from refreshing twice.
        disconnect(m_contextConnection);
        m_contextConnection = connect(&ViewContext::of(this), &ViewContext::curtainChanged, this,
                                      [this](bool hiding) { refresh(!hiding); });
        // Picks up a curtain that changed while the row was not connected to this context.
        refresh();
    }
    return QWidget::event(event);
}

void ModuleRow::refresh(bool curtainLifted) {
    const bool curtained = titleCurtained();
    // Has to be read before the two setVisible() calls below overwrite it. isVisibleTo() gives the
    // bar's own state even while the row or its window is hidden, where isVisible() would be
    // false.
    const bool wasCurtained = m_bar->isVisibleTo(this);
    m_title->setVisible(!curtained);
    m_bar->setVisible(curtained);
    // Eases in only if the curtain was reported lifted and this title was really covered, so an
    // ordinary refresh does not animate.
    if (curtainLifted && wasCurtained && !curtained)
        easeInAfterCurtainLifts(m_title);
}

ModuleScroll::ModuleScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still keeps its range and value, which wheel scrolling and placeFade()
    // use.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto* padding = new QWidget;
    auto* layout = new QVBoxLayout(padding);
    // The bottom margin is as high as the plain fade, so the last row can be scrolled clear of it.
    layout->setContentsMargins(sidePadding, 0, sidePadding, fade);
    layout->addWidget(content);
    layout->addStretch(1);
    setWidget(padding);
    // setWidget() turns the widget's background on; the pane's own black shows through.
    padding->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // A child of the scroll area and not of the padded content, so it stays at the bottom edge
    // while the rows move. It must exist before placeFade() first runs, since that uses it
    // unchecked.
    m_fade = new ModuleScrollFade(this);
    placeFade();
    // Rows below the fold show a cue at the bottom edge until the end is scrolled to.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ModuleScroll::placeFade);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ModuleScroll::placeFade);
}

// The cast holds because the constructor gives m_fade a ModuleScrollFade.
bool ModuleScroll::showsMoreBelow() const {
    return static_cast<ModuleScrollFade*>(m_fade)->more();
}

QSize ModuleScroll::sizeHint() const {
    // QScrollArea's own hint is cut at 24 lines and keeps the first size it saw.
    QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    QSize size = content->sizeHint();
    // Wrapped rows can need more height than the plain hint says, so with a width known the height
    // is asked for at the viewport's width.
    if (content->hasHeightForWidth() && width() > 0)
        size.setHeight(content->heightForWidth(viewport()->width()));
    return size;
}

bool ModuleScroll::event(QEvent* event) {
    // The content's layout changed: the pane around the scroll is measured again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}

void ModuleScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeFade();
}

void ModuleScroll::placeFade() {
    // Within the fade's own height of the end there is nothing more to see.
    const QScrollBar* bar = verticalScrollBar();
    // The distance left to scroll: a maximum of 300 at a value of 200 leaves 100. When no more
    // than `fade` is left, only the content's bottom margin is still out of view.
    const bool more = bar->maximum() - bar->value() > fade;
    const int shown = more ? moreFade : fade;
    static_cast<ModuleScrollFade*>(m_fade)->setMore(more);
    // Both limits serve a scroll shorter than the fade: at a height of 10 the fade starts at 0 and
    // is 10 high, not placed above the top edge.
    m_fade->setGeometry(0, std::max(0, height() - shown), width(), std::min(height(), shown));
    m_fade->raise();
}

ModuleEmptyState::ModuleEmptyState(const QString& symbol, const QString& message, std::optional<QString> actionTitle,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The stretch of 1 here against 2 at the end puts the group above the middle: 300 spare pixels
    // split into 100 above and 200 below.
    column->addStretch(1);
    auto* glyph = new SymbolBadge(symbol, 22, 28, this);
    glyph->setLook(T::secondary(), std::nullopt);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    m_message = makeLabel(QString(), T::Font::body, T::secondary(), this);
    // Four pixels between lines, centred, wrapping inside 340.
    const QString escaped = message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // The line height needs rich text, so the message is escaped first and shows its own markup
    // literally. Newlines become breaks because HTML would fold them into spaces.
    m_message->setTextFormat(Qt::RichText);
    // A line spacing of 17.3 rounds up to 18 and gives 22px. The message is filled in last, so a
    // "%1" inside it is not taken for a placeholder.
    m_message->setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
                           .arg(int(std::ceil(QFontMetricsF(m_message->font()).lineSpacing())) + 4)
                           .arg(escaped));
    // Screen readers get the plain message and not the markup around it.
    m_message->setAccessibleName(message);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(messageWidth);
    // A wrapping label's own hint is a narrow guess; asking for the width the text
    // needs (up to 340) keeps a short message on one line and a long one uncut.
    const double advance = QFontMetricsF(m_message->font()).horizontalAdvance(message);
    // An advance of 120.4 gives 122, while 900 is held at 340. This has to be set before the
    // minimum height, which is worked out from this width.
    m_message->setMinimumWidth(std::min(messageWidth, int(std::ceil(advance)) + 1));
    // A centred label in a box layout gets its size hint, never its height for a width:
    // without this a message of several lines would show only its first.
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->minimumWidth()));
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    // The button needs both a title and a function; with just one of them none is made.
    if (actionTitle && action) {
        m_action = QuillmoorButton::action(*actionTitle, true, false, this);
        connect(m_action, &QAbstractButton::clicked, this, [action] { action(); });
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace quillmoor

#include "moc_module_chrome.cpp"
