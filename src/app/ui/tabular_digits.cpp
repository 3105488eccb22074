#include "app/ui/tabular_digits.h"

#include <algorithm>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace quillmoor::TabularDigits {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Splits `text` into runs of digits and runs of other characters.
template <typename Visit>
void runs(const QString& text, Visit visit) {
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isDigit(text[start]);
        qsizetype end = start;
        while (end < text.size() && isDigit(text[end]) == digits)
            ++end;
        visit(QStringView(text).sliced(start, end - start), digits);
        start = end;
    }
}

}  // namespace

double digitAdvance(const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

double width(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double cell = digitAdvance(font);
    double total = 0;
    runs(text, [&](QStringView run, bool digits) {
        total += digits ? cell * double(run.size()) : metrics.horizontalAdvance(run.toString());
    });
    return total;
}

void draw(QPainter& painter, const QPointF& baselineStart, const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double cell = digitAdvance(font);
    painter.setFont(font);
    double x = baselineStart.x();
    runs(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString part = run.toString();
            painter.drawText(QPointF(x, baselineStart.y()), part);
            x += metrics.horizontalAdvance(part);
            return;
        }
        for (QChar d : run) {
            const double advance = metrics.horizontalAdvance(d);
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(d));
            x += cell;
        }
    });
}

}  // namespace quillmoor::TabularDigits
