/*
 * Draws a row of capsules with a fraction after it, and offers the same progress as a spoken name.
 * Position and count are fixed at construction, so another step needs a new widget. sizeHint() and
 * paintEvent() work out the same widths separately and must be changed together.
 */
#include "app/views/welcome/welcome_dots.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {
constexpr double kWelcomeDotSpacing = 8, kWelcomeDotSize = 6, kWelcomeDotWide = 16;
}  // namespace

// The current step counts from zero, while spoken and drawn numbers count from one: current 1 of 3
// gives "Step 2 of 3".
WelcomeDots::WelcomeDots(int current, int count, QWidget* parent) : QWidget(parent), m_current(current), m_count(count) {
    setObjectName(QStringLiteral("welcomeDots"));
    //: Spoken progress through the welcome, for example "Step 2 of 3".
    setAccessibleName(QCoreApplication::translate("Quillmoor", "Step %1 of %2").arg(current + 1).arg(count));
}

QString WelcomeDots::fraction() const {
    return QString::number(m_current + 1) + u'/' + QString::number(m_count);
}

QSize WelcomeDots::sizeHint() const {
    // One wide capsule, the rest small, with gaps between them: for three steps 16 + 12 + 16 = 44.
    const double dots = kWelcomeDotWide + (m_count - 1) * kWelcomeDotSize + (m_count - 1) * kWelcomeDotSpacing;
    const QFontMetrics metrics(QuillmoorTheme::font(QuillmoorTheme::Font::caption));
    // Adding 1 makes up for the fraction that the conversion to int cuts off.
    return {int(dots + kWelcomeDotSpacing + 4 + metrics.horizontalAdvance(fraction())) + 1, 16};
}

void WelcomeDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highContrast = ViewContext::of(this).environment().highContrast();
    double x = 0;
    const double y = (height() - kWelcomeDotSize) / 2;
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < m_count; ++index) {
        const bool current = index == m_current;
        const double width = current ? kWelcomeDotWide : kWelcomeDotSize;
        painter.setBrush(current ? QuillmoorTheme::text()
                                 : (highContrast ? QuillmoorTheme::secondary() : QuillmoorTheme::tertiary()));
        painter.drawRoundedRect(QRectF(x, y, width, kWelcomeDotSize), kWelcomeDotSize / 2, kWelcomeDotSize / 2);
        // The order of wide and small capsules does not affect the end: for three steps x finishes
        // at 52, and the fraction starts at 56, the same 44 + 8 + 4 that sizeHint() reserves.
        x += width + kWelcomeDotSpacing;
    }
    const QFont font = QuillmoorTheme::font(QuillmoorTheme::Font::caption);
    const QFontMetricsF metrics(font);
    painter.setPen(QuillmoorTheme::tertiary());
    // 4 of leading padding after the last capsule's spacing.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    TabularDigits::draw(painter, QPointF(x - kWelcomeDotSpacing + kWelcomeDotSpacing + 4, baseline), font, fraction());
}

}  // namespace quillmoor

#include "moc_welcome_dots.cpp"
