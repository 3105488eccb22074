#pragma once

// How wide the crown's wings become beside the camera housing: the leading wing with
// its marks and readings, the trailing badge wing, and the focus-timer figure. Widths
// are points measured by the caller with the crown's wing font.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QtGlobal>

namespace quillmoor {

class FocusTimer;

struct CrownWingLayout {
    static constexpr double glyph = 14;       // width of one glyph
    static constexpr double spacing = 4;      // between a glyph and its number
    static constexpr double gap = 6;          // between two glyphs
    static constexpr double outerInset = 14;  // outer edge of the wing
    static constexpr double innerInset = 8;   // edge next to the camera
    static constexpr double maximum = 88;     // widest wing that still shows numbers

    double width = 0;
    bool showsNumbers = false;

    // One entry per glyph in drawing order: the measured width of the number beside it,
    // or none when the glyph carries no number. When the numbers do not fit, the wing
    // keeps its glyphs (possibly wider than the maximum) and drops the numbers.
    static CrownWingLayout forNumbers(const QList<std::optional<double>>& numbers);
    // A wing whose content was measured as a whole, clamped to 0...maximum.
    static CrownWingLayout forContentWidth(double contentWidth);

    bool operator==(const CrownWingLayout&) const = default;
};

struct CrownBadgeLayout {
    enum class Numerals : quint8 { full, abbreviated, glyphs };

    Numerals numerals = Numerals::full;
    QList<double> cellWidths;  // in badge order
    double width = 0;

    // `numbers` and `abbreviated` hold each badge's measured full and abbreviated count
    // widths; `safetyMark` reserves room for a mark; `fallback` appends one fallback cell
    // that never takes part in the choice of numerals.
    static CrownBadgeLayout make(const QList<double>& numbers, const QList<double>& abbreviated, bool safetyMark,
                                 bool fallback);

    bool operator==(const CrownBadgeLayout&) const = default;
};

// The focus figure of a wing: the featured clock's progress and its count.
struct FocusWing {
    class Count {
    public:
        enum class Unit : quint8 { minutes, seconds };

        static Count minutes(qint64 value) { return Count(Unit::minutes, value); }
        static Count seconds(qint64 value) { return Count(Unit::seconds, value); }

        Unit unit() const { return m_unit; }
        qint64 value() const { return m_value; }

        bool operator==(const Count&) const = default;

    private:
        Count(Unit unit, qint64 value) : m_unit(unit), m_value(value) {}

        Unit m_unit;
        qint64 m_value;
    };

    double progress = 0;
    Count count = Count::seconds(0);
    bool running = false;  // false while paused

    // None when no focus clock is running or paused (or the time gives no countable
    // figure). `at` is seconds since 1970.
    static std::optional<FocusWing> make(const FocusTimer& timer, double at);

    bool operator==(const FocusWing&) const = default;
};

}  // namespace quillmoor
