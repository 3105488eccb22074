#pragma once

// What the year view pane draws below its headlines: the year as twelve rows of day
// dots, a life as rows of 156 week dots, and the key to their three marks. Each field is
// one painted widget (no widget per dot) read by screen readers as one element with a
// label and a value; every size comes from the widget's own size.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "app/ui/spoken_control.h"
#include "core/foundation/calendar.h"
#include "core/year_view/year_view_snapshot.h"

namespace quillmoor {

// One dot of a field: complete (filled), current (an outlined diamond) or remaining
// (an outlined circle), centred on `centre`.
struct YearViewMark {
    enum class Kind : quint8 { complete, current, remaining };
    QPointF centre;
    Kind kind = Kind::remaining;
    bool operator==(const YearViewMark&) const = default;
};

class YearViewYearField : public QWidget, public SpokenControl {
    Q_OBJECT

public:
    static constexpr double labelColumn = 34;
    static constexpr double dotDiameter = 4;
    static constexpr double diamondHalf = 2.8;
    // The field is 156 points tall where the panel has room. On a short panel (a screen of
    // 720 lines) it gives up to 36 of them, so the legend and the footer under it stay in
    // sight above the module strip instead of under the scroll's fading edge.
    static constexpr int preferredHeight = 156;
    static constexpr int shortestHeight = 120;

    YearViewYearField(const YearViewSnapshot& reading, const Calendar& calendar, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {0, preferredHeight}; }

    void setReading(const YearViewSnapshot& reading, const Calendar& calendar);
    const YearViewSnapshot& reading() const { return m_reading; }

    // The day marks of a field of `size`, month by month.
    static QList<YearViewMark> marks(const YearViewSnapshot& reading, const Calendar& calendar, QSizeF size);
    // The locale's abbreviated month names, for the row labels.
    static QStringList monthSymbols();
    // The month labels' font in a field of `size`: the caption font, a size smaller at a
    // time (to a floor) until the ink of every label fits one row, descenders included.
    static QFont labelFont(QSizeF size);
    // The baseline start of month `month`'s label (1 to 12), its ink centred in its row.
    static QPointF labelOrigin(int month, QSizeF size, const QFont& font);
    static QString spokenLabel(const YearViewSnapshot& reading);
    static QString spokenValueFor(const YearViewSnapshot& reading);

    QAccessible::Role spokenRole() const override { return QAccessible::Graphic; }
    QString spokenValue() const override { return spokenValueFor(m_reading); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    YearViewSnapshot m_reading;
    Calendar m_calendar;
};

class YearViewWeekField : public QWidget, public SpokenControl {
    Q_OBJECT

public:
    static constexpr int columns = 156;
    static constexpr double smallestDot = 0.75;

    explicit YearViewWeekField(const YearViewSnapshot::Life& life, QWidget* parent = nullptr);

    void setLife(const YearViewSnapshot::Life& life);
    const YearViewSnapshot::Life& life() const { return m_life; }

    // Rows of 156 weeks: all the weeks rounded up to whole rows, at least one.
    static qint64 rows(qint64 totalWeeks);
    // The dot's diameter in a field of `size`.
    static double dotDiameter(qint64 totalWeeks, QSizeF size);
    static QList<YearViewMark> marks(const YearViewSnapshot::Life& life, QSizeF size);
    static QString spokenLabel(const YearViewSnapshot::Life& life);
    static QString spokenHint();
    static QString spokenValueFor(const YearViewSnapshot::Life& life);

    QAccessible::Role spokenRole() const override { return QAccessible::Graphic; }
    QString spokenValue() const override { return spokenValueFor(m_life); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    YearViewSnapshot::Life m_life;
};

// "Complete", the current mark when given ("Today", "This week"), and "Remaining", each
// with its icon; read as one element.
class YearViewLegend : public QWidget {
    Q_OBJECT

public:
    explicit YearViewLegend(std::optional<QString> current, QWidget* parent = nullptr);

    const std::optional<QString>& current() const { return m_current; }
    // The entries' titles in order.
    QStringList titles() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_current;
};

}  // namespace quillmoor
