#include "app/ui/curtain_views.h"

#include <cmath>

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

CurtainBar::CurtainBar(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
    setAccessibleName(label);
    setToolTip(label);
    setAccessibleRole(this, QAccessible::StaticText, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchViewContext(this);
}

QSize CurtainBar::sizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::caption));
    return {barWidth + spacing + int(std::ceil(metrics.horizontalAdvance(m_label))),
            std::max(barHeight, int(std::ceil(metrics.height())))};
}

void CurtainBar::paintBar(QPainter& painter, const QRectF& bar, bool highContrast) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(bar, 6), T::elevated());
    if (highContrast)
        painter.fillPath(insideStroke(bar, 6, 1), T::tertiary());
    painter.restore();
}

void CurtainBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double middle = height() / 2.0;
    paintBar(painter, QRectF(0, middle - barHeight / 2.0, barWidth, barHeight),
             ViewContext::of(this).environment().highContrast());
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::secondary());
    const QRectF text(barWidth + spacing, 0, width() - barWidth - spacing, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(painter.font()).elidedText(m_label, Qt::ElideRight, int(text.width())));
}

namespace {

// The eye glyph at the callout size.
class GlyphView : public QWidget {
public:
    GlyphView(const QString& symbol, double size, QColor color, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_size(size), m_color(color) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QuillmoorSymbols::paint(painter, QRectF(rect()), m_symbol, m_color, m_size);
    }

private:
    QString m_symbol;
    double m_size;
    QColor m_color;
};

}  // namespace

CurtainNotice::CurtainNotice(CurtainPane pane, QWidget* parent)
    : QWidget(parent), m_pane(pane), m_content(new QWidget(this)), m_reveal(nullptr) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(8);
    m_content->setMinimumHeight(28 + 8);
    row->addWidget(new GlyphView(QStringLiteral("eye.slash"), T::pixelSize(T::Font::callout), T::secondary(), m_content));
    auto* text = new QLabel(Curtain::notice(), m_content);
    text->setFont(T::font(T::Font::callout));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, T::secondary());
    text->setPalette(palette);
    row->addWidget(text);
    row->addSpacing(8);
    row->addStretch(1);
    m_reveal = new QuillmoorTextButton(QString(), m_content);
    connect(m_reveal, &QAbstractButton::clicked, this,
            [this] { ViewContext::of(this).environment().revealCurtainPane(m_pane); });
    row->addWidget(textButtonSlot(m_reveal));
    refresh();
}

QuillmoorTextButton* CurtainNotice::revealButton() const {
    return m_content->isVisibleTo(this) && m_reveal->isVisibleTo(this) ? m_reveal : nullptr;
}

bool CurtainNotice::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        disconnect(m_contextConnection);
        m_contextConnection = connect(&ViewContext::of(this), &ViewContext::changed, this, &CurtainNotice::refresh);
        refresh();
    }
    return QWidget::event(event);
}

void CurtainNotice::refresh() {
    const Curtain curtain = ViewContext::of(this).environment().curtain;
    const bool hides = curtain.hides(m_pane);
    m_content->setVisible(hides);
    const bool offersReveal = hides && curtain.revealTitle.has_value();
    if (offersReveal)
        m_reveal->setText(*curtain.revealTitle);
    m_reveal->setVisible(offersReveal);
    m_reveal->updateGeometry();
}

bool PaneCurtain::hides() const {
    return ViewContext::of(m_pane).environment().curtain.hides(m_which);
}

CurtainNotice* PaneCurtain::addNotice(QBoxLayout* column, int stretch, Qt::Alignment alignment) const {
    auto* notice = new CurtainNotice(m_which, column->parentWidget());
    column->addWidget(notice, stretch, alignment);
    return notice;
}

void PaneCurtain::follow(std::function<void()> refresh) const {
    watchViewContext(m_pane, std::move(refresh));
}

PanelFooterLine::PanelFooterLine(const QString& line, QWidget* parent) : QWidget(parent), m_line(line) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(line);
    setAccessibleRole(this, QAccessible::StaticText, true);
}

void PanelFooterLine::setLine(const QString& line) {
    if (line == m_line)
        return;
    m_line = line;
    setAccessibleName(line);
    update();
}

QSize PanelFooterLine::sizeHint() const { return {32, height}; }

void PanelFooterLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::secondary());
    const QRect area = rect().adjusted(16, 0, -16, 0);
    QString oneLine = m_line;
    oneLine.replace(u'\n', u' ');
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(oneLine, Qt::ElideRight, area.width()));
}

void easeInAfterCurtainLifts(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(150);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quillmoor

#include "moc_curtain_views.cpp"
