#include "app/ui/quillmoor_buttons.h"

#include <cmath>

#include <QtCore/QVariantAnimation>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

constexpr int kHoverQuickEaseMs = 180;
constexpr double kButtonGlyphGap = 6;

QVariantAnimation* makeAnimation(QObject* owner, const std::function<void(double)>& apply) {
    auto* animation = new QVariantAnimation(owner);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

// Runs `animation` from `from` to `to` as the motion policy allows, or jumps there.
void animateTo(QVariantAnimation* animation, double from, double to, const MotionPolicy& motion,
               const std::function<void(double)>& apply) {
    animation->stop();
    const MotionAnimation how = motionAnimation(motion.transitions, kHoverQuickEaseMs);
    if (!how.animates()) {
        apply(to);
        return;
    }
    animation->setDuration(how.durationMs);
    animation->setEasingCurve(how.easing);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

}  // namespace

ChromeButtonBase::ChromeButtonBase(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    m_hoverAnimation = makeAnimation(this, [this](double value) {
        m_hover = value;
        lookChanged();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { lookChanged(); });
    connect(this, &QAbstractButton::released, this, [this] { lookChanged(); });
    watchViewContext(this);
}

ChromeState ChromeButtonBase::chromeState() const {
    const ViewEnvironment environment = ViewContext::of(this).environment();
    ChromeState state;
    state.pressed = isDown();
    state.enabled = isEnabled();
    state.hover = m_hover;
    state.focused = keyboardFocused();
    state.highContrast = environment.highContrast();
    state.reduceMotion = environment.reduceMotion();
    return state;
}

void ChromeButtonBase::setHovered(bool hovered) {
    const double target = hovered ? 1.0 : 0.0;
    if (target == m_hover && m_hoverAnimation->state() != QAbstractAnimation::Running)
        return;
    animateTo(m_hoverAnimation, m_hover, target, ViewContext::of(this).environment().motion(), [this](double v) {
        m_hover = v;
        lookChanged();
    });
}

void ChromeButtonBase::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void ChromeButtonBase::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void ChromeButtonBase::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
    lookChanged();
}

void ChromeButtonBase::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    lookChanged();
}

void ChromeButtonBase::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        lookChanged();
}

QuillmoorButton* QuillmoorButton::action(const QString& text, bool prominent, bool capsule, QWidget* parent) {
    QuillmoorButtonChrome chrome;
    chrome.kind = capsule ? QuillmoorButtonKind::bar : QuillmoorButtonKind::action;
    chrome.prominent = prominent;
    auto* button = new QuillmoorButton(chrome, parent);
    button->setText(text);
    return button;
}

QuillmoorButton* QuillmoorButton::icon(const QString& symbol, double size, QWidget* parent) {
    QuillmoorButtonChrome chrome;
    chrome.kind = QuillmoorButtonKind::icon;
    chrome.iconSize = size;
    auto* button = new QuillmoorButton(chrome, parent);
    button->setSymbol(symbol);
    return button;
}

QuillmoorButton* QuillmoorButton::row(QWidget* content, double verticalInset, QWidget* parent) {
    QuillmoorButtonChrome chrome;
    chrome.kind = QuillmoorButtonKind::row;
    chrome.rowInset = verticalInset;
    auto* button = new QuillmoorButton(chrome, parent);
    auto* layout = new QHBoxLayout(button);
    const QMarginsF p = chrome.padding();
    layout->setContentsMargins(int(p.left()), int(p.top()), int(p.right()), int(p.bottom()));
    layout->addWidget(content);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->m_content = content;
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button->lookChanged();
    return button;
}

QuillmoorButton::QuillmoorButton(const QuillmoorButtonChrome& chrome, QWidget* parent)
    : ChromeButtonBase(parent), m_chrome(chrome) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuillmoorButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSizeF QuillmoorButton::labelSize(const QString& text, const QString& symbol) {
    const QFont font = QuillmoorTheme::font(QuillmoorTheme::Font::control);
    const QFontMetricsF metrics(font);
    const double glyph = symbol.isEmpty() ? 0 : QuillmoorTheme::pixelSize(QuillmoorTheme::Font::control);
    const double textWidth = text.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(text));
    const double gap = glyph > 0 && textWidth > 0 ? kButtonGlyphGap : 0;
    return {glyph + gap + textWidth, std::ceil(std::max(metrics.height(), glyph))};
}

QSize QuillmoorButton::sizeHint() const {
    if (m_content && layout())
        return layout()->sizeHint();
    const QSizeF size = m_chrome.size(labelSize(text(), m_symbol));
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void QuillmoorButton::paintLabelled(QPainter& painter, const QRectF& bounds, const QuillmoorButtonChrome& chrome,
                                    const ChromeState& state, const QString& text, const QString& symbol) {
    chrome.paint(painter, bounds, state, [&](QPainter& p, const QRectF& area, const QColor& color) {
        if (chrome.kind == QuillmoorButtonKind::row)
            return;  // a row's content draws itself
        const QSizeF label = labelSize(text, symbol);
        const double glyph = symbol.isEmpty() ? 0 : QuillmoorTheme::pixelSize(QuillmoorTheme::Font::control);
        double x = area.center().x() - label.width() / 2;
        if (!symbol.isEmpty()) {
            QuillmoorSymbols::paint(p, QRectF(x, area.center().y() - glyph / 2, glyph, glyph), symbol, color, glyph);
            x += glyph + (text.isEmpty() ? 0 : kButtonGlyphGap);
        }
        if (!text.isEmpty()) {
            p.setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
            p.setPen(color);
            p.drawText(QRectF(x, area.top(), area.right() - x, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
    });
}

void QuillmoorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLabelled(painter, QRectF(rect()), m_chrome, chromeState(), text(), m_symbol);
}

void QuillmoorButton::lookChanged() {
    if (m_content) {
        QPalette palette = m_content->palette();
        const QColor color = m_chrome.foreground(chromeState());
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        m_content->setPalette(palette);
    }
    update();
}

QuillmoorTextButton::QuillmoorTextButton(const QString& text, QWidget* parent) : ChromeButtonBase(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuillmoorTextButton::sizeHint() const {
    const QFontMetricsF metrics(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    const QSizeF size = QuillmoorTextChrome::size({std::ceil(metrics.horizontalAdvance(text())), metrics.height()});
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void QuillmoorTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QuillmoorTextChrome::paint(painter, QRectF(rect()), chromeState(),
                               [this](QPainter& p, const QRectF& area, const QColor& color) {
                                   p.setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
                                   p.setPen(color);
                                   p.drawText(area, Qt::AlignCenter, text());
                               });
}

QuillmoorCardButton::QuillmoorCardButton(const QColor& tint, QWidget* parent)
    : ChromeButtonBase(parent), m_tint(tint), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_pressAnimation = new QVariantAnimation(this);
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_press = value.toDouble();
        update();
    });
}

void QuillmoorCardButton::lookChanged() {
    // Press changes animate on a card, as hover changes do.
    const double target = isDown() ? 1.0 : 0.0;
    if (target != m_press)
        animateTo(m_pressAnimation, m_press, target, ViewContext::of(this).environment().motion(), [this](double v) {
            m_press = v;
            update();
        });
    update();
}

void QuillmoorCardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChromeState state = chromeState();
    // The card takes no enabled flag: a disabled card is not dimmed.
    state.enabled = true;
    // Between rest and press the wash and the scale follow the press animation.
    ChromeState pressedState = state;
    pressedState.pressed = true;
    ChromeState restState = state;
    restState.pressed = false;
    const double opacity = QuillmoorCardChrome::tintOpacity(restState)
                           + (QuillmoorCardChrome::tintOpacity(pressedState) - QuillmoorCardChrome::tintOpacity(restState)) * m_press;
    const double scale = 1 + (QuillmoorCardChrome::scale(pressedState) - 1) * m_press;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    QColor tint = m_tint;
    painter.fillPath(continuousRoundedRect(bounds, QuillmoorCardChrome::cornerRadius),
                     QuillmoorTheme::withOpacity(tint, opacity));
}

QuillmoorControlGroup::QuillmoorControlGroup(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    auto* layout = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
                                  this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void QuillmoorControlGroup::addWidget(QWidget* control) { static_cast<QBoxLayout*>(layout())->addWidget(control); }

BleedFrame::BleedFrame(QWidget* target, double overhang, QWidget* parent)
    : QWidget(parent), m_target(target), m_overhang(int(std::lround(overhang))) {
    setSizePolicy(target->sizePolicy());
    setFocusProxy(target);
    if (parent)
        target->setParent(parent);
}

QSize BleedFrame::sizeHint() const {
    const QSize size = m_target->sizeHint();
    return {std::max(0, size.width() - 2 * m_overhang), size.height()};
}

void BleedFrame::setVisible(bool visible) {
    QWidget::setVisible(visible);
    m_target->setVisible(visible);
    if (visible)
        place();
}

bool BleedFrame::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (parentWidget() && m_target->parentWidget() != parentWidget()) {
            m_target->setParent(parentWidget());
            m_target->show();
        }
        place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::Show:
        m_target->show();
        place();
        break;
    case QEvent::Hide:
        m_target->hide();
        break;
    case QEvent::LayoutRequest:
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void BleedFrame::place() {
    m_target->setGeometry(geometry().adjusted(-m_overhang, 0, m_overhang, 0));
    m_target->raise();
}

QWidget* iconButtonSlot(QuillmoorButton* button, bool bleeds) {
    if (!bleeds)
        return button;
    return new BleedFrame(button, (button->chrome().iconSize - 16) / 2, button->parentWidget());
}

QWidget* rowButtonSlot(QuillmoorButton* button) { return new BleedFrame(button, 8, button->parentWidget()); }

QWidget* textButtonSlot(QuillmoorTextButton* button) { return new BleedFrame(button, 8, button->parentWidget()); }

}  // namespace quillmoor

#include "moc_quillmoor_buttons.cpp"
