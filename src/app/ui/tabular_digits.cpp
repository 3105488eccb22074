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

QString elided(const QFont& font, const QString& text, double room) {
    if (width(font, text) <= room)
        return text;
    static const QString ellipsis(QChar(0x2026));
    QString body = text;
    if (body.endsWith(ellipsis))
        body.chop(1);
    // The longest prefix that fits with the ellipsis; widths grow with the prefix.
    qsizetype low = 0;
    qsizetype high = body.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (width(font, body.left(middle).trimmed() + ellipsis) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    // Never split a surrogate pair.
    if (low > 0 && low < body.size() && body.at(low).isLowSurrogate())
        --low;
    return body.left(low).trimmed() + ellipsis;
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
