/*
 * Draws a year as twelve rows of day dots, a life as a grid of week dots, and the legend that
 * explains them. Both fields work the same way: static functions turn a reading and a size into a
 * list of marks, and `paintEvent` hands that list to one shared painter. Nothing is cached, so
 * every repaint lays the marks out anew from the stored reading and the current size. The setters
 * replace that reading, renew the spoken label and ask for a repaint. Because the layout functions
 * take all they need as arguments, they can be called without a widget.
 */
#include "app/views/year_view/dot_fields.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString yearViewFieldText(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

// Asked for at each paint, so a changed contrast setting shows with the next repaint.
bool yearViewHighContrast(const QWidget* widget) {
    return ViewContext::of(widget).environment().highContrast();
}

// `half` runs from the centre to a corner, so the diamond is twice that wide and high.
QPainterPath yearViewDiamond(QPointF centre, double half) {
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() - half);
    path.lineTo(centre.x() + half, centre.y());
    path.lineTo(centre.x(), centre.y() + half);
    path.lineTo(centre.x() - half, centre.y());
    path.closeSubpath();
    return path;
}

// Draws the marks: filled circles, outlined circles and the outlined diamond, in the
// colours and line widths of the contrast setting.
void paintYearViewMarks(QPainter& painter, const QList<YearViewMark>& marks, double diameter,
                           double diamondHalf, bool highContrast) {
    painter.setRenderHint(QPainter::Antialiasing);
    // High contrast uses both a stronger colour and a thicker line for the remaining outlines.
    const QPen remaining(highContrast ? T::secondary() : T::tertiary(), highContrast ? 0.8 : 0.5);
    const QPen current(T::text(), highContrast ? 0.9 : 0.7);
    const double radius = diameter / 2;
    for (const YearViewMark& mark : marks) {
        switch (mark.kind) {
        case YearViewMark::Kind::complete:
            painter.setPen(Qt::NoPen);
            painter.setBrush(T::text());
            painter.drawEllipse(mark.centre, radius, radius);
            break;
        case YearViewMark::Kind::remaining:
            painter.setPen(remaining);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.centre, radius, radius);
            break;
        case YearViewMark::Kind::current:
            painter.setPen(current);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(yearViewDiamond(mark.centre, diamondHalf));
            break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- year

YearViewYearField::YearViewYearField(const YearViewSnapshot& reading, const Calendar& calendar,
                                           QWidget* parent)
    : QWidget(parent), m_reading(reading), m_calendar(calendar) {
    setObjectName(QStringLiteral("yearViewYearField"));
    SpokenControl::install();
    setAccessibleName(spokenLabel(m_reading));
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

// The spoken label names the year, so it has to be renewed together with the reading.
void YearViewYearField::setReading(const YearViewSnapshot& reading, const Calendar& calendar) {
    m_reading = reading;
    m_calendar = calendar;
    setAccessibleName(spokenLabel(m_reading));
    update();
}

// Stops at the first month the locale has no short name for, so the list can hold fewer than
// twelve entries; users must go by its size.
QStringList YearViewYearField::monthSymbols() {
    const QLocale locale;
    QStringList symbols;
    for (int month = 1; month <= 12; ++month) {
        const QString name = locale.monthName(month, QLocale::ShortFormat);
        if (name.isEmpty())
            break;
        symbols << name;
    }
    return symbols;
}

// Gives one mark per day in date order, centred in its cell. All rows share 31 columns, so a given
// day of the month lines up down the field and shorter months leave the right end empty.
QList<YearViewMark> YearViewYearField::marks(const YearViewSnapshot& reading, const Calendar& calendar,
                                                   QSizeF size) {
    // Day counts come from the Gregorian year in the caller's zone, whatever the
    // user's calendar.
    const Calendar gregorian = YearViewSnapshot::gregorian(calendar);
    QList<YearViewMark> result;
    // Room for a leap year, the longest case.
    result.reserve(366);
    const double rowHeight = size.height() / 12;
    const double columnWidth = (size.width() - labelColumn) / 31;
    // Counts days from 0 across all months, never restarting, so it compares directly with
    // `elapsedDays`. With 31 days elapsed, indexes 0 to 30 fill January and index 31, 1 February,
    // is the current day.
    qint64 index = 0;
    for (int month = 1; month <= 12; ++month) {
        // Taking off a half gives the middle of the row; with rows 10 high, January's dots sit at
        // 5 and February's at 15. The columns below do the same.
        const double y = rowHeight * (month - 0.5);
        QDate first(int(reading.year), month, 1);
        if (!first.isValid())
            first = gregorian.date(reading.day).value_or(QDate());
        // Falls back to 30 days when neither the year nor the reading's day gives a valid date.
        const int days = first.isValid() ? first.daysInMonth() : 30;
        for (int day = 1; day <= days; ++day, ++index) {
            const double x = labelColumn + columnWidth * (day - 0.5);
            const YearViewMark::Kind kind = index < reading.elapsedDays    ? YearViewMark::Kind::complete
                                               : index == reading.elapsedDays ? YearViewMark::Kind::current
                                                                              : YearViewMark::Kind::remaining;
            result.append({QPointF(x, y), kind});
        }
    }
    return result;
}

QString YearViewYearField::spokenLabel(const YearViewSnapshot& reading) {
    //: Screen-reader label of the year's day field; the year in plain digits.
    return yearViewFieldText("Day calendar for %1").arg(QString::number(reading.year));
}

// Today is counted among the remaining days, not the complete ones, which matches its outlined
// mark.
QString YearViewYearField::spokenValueFor(const YearViewSnapshot& reading) {
    //: Screen-reader value of the year's day field.
    return yearViewFieldText("%1 days complete, %2 days remaining including today. Today is an outlined diamond.")
        .arg(reading.elapsedDays)
        .arg(reading.remainingDays());
}

namespace {

// The ink of all month labels together, relative to the baseline.
QRectF labelsInk(const QFont& font) {
    // Tight bounds measure the drawn glyphs rather than the font's full line height. Their top is
    // negative, as the ink rises above the baseline, and the empty starting rectangle adds nothing
    // to the union.
    const QFontMetricsF metrics(font);
    QRectF ink;
    for (const QString& symbol : YearViewYearField::monthSymbols())
        ink |= metrics.tightBoundingRect(symbol);
    return ink;
}

}  // namespace

// Starts at the caption size and goes down a pixel at a time until the tallest ink of all labels
// fits one row. A field 120 high has rows of 10, so labels with 12 of ink shrink until they need
// 10 or less. At the smallest size the loop ends even if they still don't fit.
QFont YearViewYearField::labelFont(QSizeF size) {
    // Below this the labels stop being legible; the field never gets that short.
    constexpr int smallestPixels = 7;
    const double rowHeight = size.height() / 12;
    QFont font = T::font(T::Font::caption);
    while (font.pixelSize() > smallestPixels && labelsInk(font).height() > rowHeight)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// Returns the baseline point that centres the shared ink in the month's row. With rows of 12 and
// ink from -8 to 2, January gets 0 + 1 + 8 = 9, so the ink covers 1 to 11; February's baseline is
// 21.
QPointF YearViewYearField::labelOrigin(int month, QSizeF size, const QFont& font) {
    const double rowHeight = size.height() / 12;
    const QRectF ink = labelsInk(font);
    // One baseline offset for every row, so the labels line up with their dots.
    return {0, rowHeight * (month - 1) + (rowHeight - ink.height()) / 2 - ink.top()};
}

void YearViewYearField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF area = size();
    // May be shorter than twelve, which the loop bound below allows for.
    const QStringList symbols = monthSymbols();
    const QFont font = labelFont(area);
    painter.setFont(font);
    painter.setPen(T::secondary());
    // Drawn at a point, never into a row's rectangle, which would clip the descenders.
    for (int month = 1; month <= std::min<int>(12, int(symbols.size())); ++month)
        painter.drawText(labelOrigin(month, area, font), symbols[month - 1]);
    paintYearViewMarks(painter, marks(m_reading, m_calendar, area), dotDiameter, diamondHalf,
                          yearViewHighContrast(this));
}

// ---------------------------------------------------------------- weeks

YearViewWeekField::YearViewWeekField(const YearViewSnapshot::Life& life, QWidget* parent)
    : QWidget(parent), m_life(life) {
    setObjectName(QStringLiteral("yearViewWeekField"));
    SpokenControl::install();
    setAccessibleName(spokenLabel(m_life));
    setAccessibleDescription(spokenHint());
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

// The spoken hint is left alone because it doesn't depend on the life shown.
void YearViewWeekField::setLife(const YearViewSnapshot::Life& life) {
    m_life = life;
    setAccessibleName(spokenLabel(m_life));
    update();
}

// Divides rounding up, so a partly filled last row counts: `columns` weeks need one row, one week
// more needs two. The minimum of 1 keeps callers from dividing by zero when there are no weeks.
qint64 YearViewWeekField::rows(qint64 totalWeeks) {
    return std::max<qint64>(1, (totalWeeks + columns - 1) / columns);
}

// A dot takes 62% of the shorter side of its cell, which leaves a gap in both directions: a cell
// 10 by 8 gives 4.96. In very small fields `smallestDot` wins, even if dots then touch.
double YearViewWeekField::dotDiameter(qint64 totalWeeks, QSizeF size) {
    const double columnWidth = size.width() / columns;
    const double rowHeight = size.height() / double(rows(totalWeeks));
    return std::max(std::min(rowHeight, columnWidth) * 0.62, smallestDot);
}

// Fills the grid row by row from the top left, one mark per week. Its cell sizes must be worked
// out as in `dotDiameter`, or the dots would no longer fit their cells.
QList<YearViewMark> YearViewWeekField::marks(const YearViewSnapshot::Life& life, QSizeF size) {
    QList<YearViewMark> result;
    // Without weeks there is nothing to draw, and a negative count must not reach `reserve`.
    if (life.totalWeeks <= 0)
        return result;
    const double columnWidth = size.width() / columns;
    const double rowHeight = size.height() / double(rows(life.totalWeeks));
    result.reserve(life.totalWeeks);
    // The remainder gives the column and the quotient the row, so index `columns` starts the
    // second row.
    for (qint64 i = 0; i < life.totalWeeks; ++i) {
        const QPointF centre(columnWidth * double(i % columns) + columnWidth / 2,
                             rowHeight * double(i / columns) + rowHeight / 2);
        // This week wins over complete when both would apply.
        const YearViewMark::Kind kind = life.currentWeekIndex == i ? YearViewMark::Kind::current
                                           : i < life.elapsedWeeks    ? YearViewMark::Kind::complete
                                                                      : YearViewMark::Kind::remaining;
        result.append({centre, kind});
    }
    return result;
}

QString YearViewWeekField::spokenLabel(const YearViewSnapshot::Life& life) {
    //: Screen-reader label of the life-in-weeks field.
    return yearViewFieldText("Life in weeks, chosen lifespan %1 years").arg(life.lifespanYears);
}

QString YearViewWeekField::spokenHint() {
    //: Screen-reader hint of the life-in-weeks field.
    return yearViewFieldText(
        "The final week interval may be partial. This is a chosen perspective, not a prediction.");
}

// Past the horizon there is no current week to describe, so only the total is spoken.
QString YearViewWeekField::spokenValueFor(const YearViewSnapshot::Life& life) {
    if (life.isBeyondHorizon)
        //: Screen-reader value of the life-in-weeks field past the chosen horizon.
        return yearViewFieldText("Beyond this chosen horizon. All %1 week intervals are complete.")
            .arg(life.totalWeeks);
    //: Screen-reader value of the life-in-weeks field.
    return yearViewFieldText(
               "%1 complete week intervals. %2 weeks remaining, rounded up. This week is an outlined diamond.")
        .arg(life.elapsedWeeks)
        .arg(life.remainingWeeks);
}

void YearViewWeekField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF area = size();
    // The diamond's half size follows the dot, which makes it 1.4 times as wide as a dot at any
    // field size. The year field uses fixed sizes instead.
    const double diameter = dotDiameter(m_life.totalWeeks, area);
    paintYearViewMarks(painter, marks(m_life, area), diameter, diameter * 0.7, yearViewHighContrast(this));
}

// ---------------------------------------------------------------- legend

namespace {

constexpr double kYearViewLegendSpacing = 16;
constexpr double kYearViewLegendIconGap = 6;

}  // namespace

// Without a `current` title the legend has only two entries. The role and name make the whole
// legend read as one text, since the entries are painted and not widgets of their own.
YearViewLegend::YearViewLegend(std::optional<QString> current, QWidget* parent)
    : QWidget(parent), m_current(std::move(current)) {
    setObjectName(QStringLiteral("yearViewLegend"));
    setAccessibleName(titles().join(QStringLiteral(", ")));
    setAccessibleRole(this, QAccessible::StaticText, true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The order matters: `paintEvent` picks each icon by position, with the current entry second and
// the remaining one last.
QStringList YearViewLegend::titles() const {
    //: Legend entry of the Perspective fields: a filled dot.
    QStringList result{yearViewFieldText("Complete")};
    if (m_current)
        result << *m_current;  // shown as given
    //: Legend entry of the Perspective fields: an outlined dot.
    result << yearViewFieldText("Remaining");
    return result;
}

// Each entry is counted with a 6-wide icon and the spacing after it, so a title 40 wide adds 6 + 6
// + 40 + 16 = 68. Painting needs slightly less, as the round icons advance by 5 and nothing
// follows the last entry.
QSize YearViewLegend::sizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::caption));
    double width = 0;
    for (const QString& title : titles())
        width += 6 + kYearViewLegendIconGap + metrics.horizontalAdvance(title) + kYearViewLegendSpacing;
    return {int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), 8.0)))};
}

void YearViewLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(T::font(T::Font::caption));
    const QFontMetricsF metrics(painter.font());
    const double mid = height() / 2.0;
    double x = 0;
    const QStringList entries = titles();
    for (int i = 0; i < entries.size(); ++i) {
        // The check for `m_current` matters because with two entries index 1 is the remaining one.
        const bool isCurrent = m_current && i == 1;
        const bool isRemaining = i == entries.size() - 1;
        if (isCurrent) {
            // A 6-point square outlined inside its bounds, turned into a diamond.
            painter.save();
            // The origin moves to the icon's centre first, so the square turns about its own
            // middle. With its line it measures 6, and turned it reaches about 4.2 to each side,
            // slightly into the gaps around it.
            painter.translate(x + 3, mid);
            painter.rotate(45);
            painter.setPen(QPen(T::text(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(-2.5, -2.5, 5, 5));
            painter.restore();
            x += 6;
        } else if (isRemaining) {
            painter.setPen(QPen(T::secondary(), 1));
            painter.setBrush(Qt::NoBrush);
            // The line adds half a unit all round, so this 4-wide circle covers 5 in all, the same
            // as the filled dot.
            painter.drawEllipse(QRectF(x + 0.5, mid - 2, 4, 4));
            x += 5;
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(T::text());
            painter.drawEllipse(QRectF(x, mid - 2.5, 5, 5));
            x += 5;
        }
        x += kYearViewLegendIconGap;
        painter.setPen(T::secondary());
        const double width = metrics.horizontalAdvance(entries[i]);
        // The extra unit of width leaves room for rounding, so the end of the title isn't cut off.
        painter.drawText(QRectF(x, 0, width + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, entries[i]);
        x += width + kYearViewLegendSpacing;
    }
}

}  // namespace quillmoor

#include "moc_dot_fields.cpp"
