#include "app/ui/module_dock_button.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/progress_glyphs.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

constexpr double kNeedsYouDot = 7;
constexpr double kPieScale = 0.55;

// The floating title: its own capsule, drawn above the tab.
class FloatingTitle : public QLabel {
public:
    FloatingTitle(const QString& text, QWidget* parent) : QLabel(parent) {
        // Hidden before it has a text, so no screen reader ever met it.
        hideFromAccessibility(this);
        setText(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(T::font(T::Font::control));
        setContentsMargins(8, 4, 8, 4);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, T::text());
        setPalette(p);
        resize(sizeHint());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(continuousRoundedRect(QRectF(rect()), height() / 2.0), T::elevated());
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

QString ModuleDockBadge::spokenValue() const {
    if (kind == Kind::focus)
        return text;
    //: Spoken value of a module that holds something needing the user.
    return QCoreApplication::translate("Quillmoor", "Needs you");
}

QFont ModuleDockView::titleFont() {
    QFont font(T::family());
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

void ModuleDockHover::enter(QuillmoorModuleID module) {
    if (m_module == module)
        return;
    m_module = module;
    Q_EMIT changed();
}

void ModuleDockHover::leave(QuillmoorModuleID module) {
    if (m_module != module)
        return;
    m_module.reset();
    Q_EMIT changed();
}

ModuleDockButton::ModuleDockButton(QuillmoorModuleID module, bool selected, bool showsTitle,
                                   std::optional<ModuleDockBadge> badge, ModuleDockHover* hovered, QWidget* parent)
    : PressDownButton(parent), m_module(module), m_selected(selected), m_showsTitle(showsTitle),
      m_badge(std::move(badge)), m_hovered(hovered) {
    SpokenControl::install();
    // Qt 6.4 has no accessibility identifier; self-checks find the tab by name.
    setObjectName(QStringLiteral("navigation-tab-") + toRaw(module));
    setAccessibleName(title(module));
    setToolTip(title(module));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_hovered)
        connect(m_hovered, &ModuleDockHover::changed, this, &ModuleDockButton::refreshFloatingTitle);
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

// The floating title lives beside the tab and goes with it.
ModuleDockButton::~ModuleDockButton() { delete m_floatingTitle; }

void ModuleDockButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void ModuleDockButton::setShowsTitle(bool showsTitle) {
    if (showsTitle == m_showsTitle)
        return;
    m_showsTitle = showsTitle;
    updateGeometry();
    update();
    refreshFloatingTitle();
}

void ModuleDockButton::setBadge(std::optional<ModuleDockBadge> badge) {
    if (badge == m_badge)
        return;
    m_badge = std::move(badge);
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, spokenValue());
        QAccessible::updateAccessibility(&event);
    }
}

bool ModuleDockButton::highContrast() const { return ViewContext::of(this).environment().highContrast(); }

QSize ModuleDockButton::sizeHint() const {
    double width = symbolSize;
    if (m_showsTitle)
        width += spacing + std::ceil(QFontMetricsF(ModuleDockView::titleFont()).horizontalAdvance(title(m_module))) +
                 2 * titlePadding;
    return {int(std::max(width, minimumWidth)), int(tabHeight)};
}

QRectF ModuleDockButton::symbolRect() const {
    double content = symbolSize;
    if (m_showsTitle)
        content += spacing + std::ceil(QFontMetricsF(ModuleDockView::titleFont()).horizontalAdvance(title(m_module)));
    const double left = (width() - content) / 2;
    return {left, (tabHeight - symbolSize) / 2, symbolSize, symbolSize};
}

std::optional<QRectF> ModuleDockButton::badgeRect() const {
    if (!m_badge)
        return std::nullopt;
    const QRectF symbol = symbolRect();
    if (m_badge->kind == ModuleDockBadge::Kind::needsYou)
        return QRectF(symbol.right() - kNeedsYouDot + 3, symbol.top() - 2, kNeedsYouDot, kNeedsYouDot);
    // The 12 px pie's frame sits on the corner, moved 7 right and 6 up, then shrinks about
    // its centre.
    const QRectF frame(symbol.right() - kProgressGlyphSize + 7, symbol.top() - 6, kProgressGlyphSize,
                       kProgressGlyphSize);
    const double side = kProgressGlyphSize * kPieScale;
    return QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
}

QColor ModuleDockButton::foreground() const { return m_selected && highContrast() ? T::notch() : T::text(); }

QColor ModuleDockButton::background() const {
    if (!m_selected)
        return Qt::transparent;
    return T::white(1, highContrast() ? 0.65 : 0.16);
}

QLabel* ModuleDockButton::floatingTitle() const {
    return m_floatingTitle && m_floatingTitle->isVisibleTo(m_floatingTitle->parentWidget()) ? m_floatingTitle.data()
                                                                                           : nullptr;
}

void ModuleDockButton::addSpokenState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_selected;
}

void ModuleDockButton::paintContent(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = background();
    if (fill.alpha() > 0)
        painter.fillPath(continuousRoundedRect(QRectF(rect()), tabHeight / 2), fill);
    const QColor color = foreground();
    const QRectF glyph = symbolRect();
    QuillmoorSymbols::paint(painter, glyph, symbol(m_module), color, symbolSize);
    if (m_showsTitle) {
        painter.setFont(ModuleDockView::titleFont());
        painter.setPen(color);
        painter.drawText(QRectF(glyph.right() + spacing, 0, width() - glyph.right() - spacing, tabHeight),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title(m_module));
    }
    if (const auto badge = badgeRect()) {
        if (m_badge->kind == ModuleDockBadge::Kind::needsYou) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(T::gold());
            painter.drawEllipse(*badge);
        } else {
            painter.save();
            painter.translate(badge->center());
            painter.scale(kPieScale, kPieScale);
            paintFocusPie(painter, QRectF(-kProgressGlyphSize / 2, -kProgressGlyphSize / 2, kProgressGlyphSize,
                                         kProgressGlyphSize),
                          m_badge->fraction, T::accent());
            painter.restore();
        }
    }
}

void ModuleDockButton::enterEvent(QEnterEvent* event) {
    PressDownButton::enterEvent(event);
    if (m_hovered)
        m_hovered->enter(m_module);
}

void ModuleDockButton::leaveEvent(QEvent* event) {
    PressDownButton::leaveEvent(event);
    if (m_hovered)
        m_hovered->leave(m_module);
}

bool ModuleDockButton::event(QEvent* event) {
    const bool handled = PressDownButton::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
        refreshFloatingTitle();
        break;
    default:
        break;
    }
    return handled;
}

void ModuleDockButton::refreshFloatingTitle() {
    const bool shows = m_hovered && m_hovered->module() == m_module && !m_showsTitle && isVisible() && parentWidget();
    if (!shows) {
        if (m_floatingTitle)
            m_floatingTitle->hide();
        return;
    }
    // A sibling, not a child: a child would be clipped to the tab.
    if (m_floatingTitle && m_floatingTitle->parentWidget() != parentWidget())
        delete m_floatingTitle;
    if (!m_floatingTitle)
        m_floatingTitle = new FloatingTitle(title(m_module), parentWidget());
    const QSize size = m_floatingTitle->sizeHint();
    m_floatingTitle->setGeometry(x() + (width() - size.width()) / 2, y() - int(floatingTitleLift), size.width(),
                                 size.height());
    m_floatingTitle->show();
    m_floatingTitle->raise();
}

}  // namespace quillmoor

#include "moc_module_dock_button.cpp"
