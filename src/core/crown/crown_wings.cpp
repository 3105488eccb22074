/*
 * Turns measured text widths into wing and badge widths, and a focus clock into one short figure.
 * Both numbered layouts try the richest content against CrownWingLayout::maximum first and step
 * down to bare glyphs when it does not fit. No state is kept between calls: widths and the current
 * time come in as arguments, so equal arguments give equal layouts.
 */
#include "core/crown/crown_wings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/checked_math.h"
#include "core/focus/focus_timer.h"

namespace quillmoor {
namespace {

// A badge cell that can never fit: a width that is not a finite number.
constexpr double kUnfitting = std::numeric_limits<double>::infinity();

double badgeCell(double measured) {
    if (!std::isfinite(measured))
        return kUnfitting;
    return std::max(measured + 10, 24.0);
}

double sum(const QList<double>& values) {
    double total = 0;
    for (double value : values)
        total += value;
    return total;
}

}  // namespace

CrownWingLayout CrownWingLayout::forNumbers(const QList<std::optional<double>>& numbers) {
    if (numbers.isEmpty())
        return {};
    const double n = double(numbers.size());
    // Two glyphs with a 10-point number beside the first: base is 28 + 6 + 22 = 56, full is 56 + 4
    // + 10 = 70, which fits in 88.
    const double base = n * glyph + (n - 1) * gap + outerInset + innerInset;
    double full = base;
    for (const auto& number : numbers) {
        // A negative measurement counts as empty; one that is not a number never fits.
        if (number)
            full += spacing + std::max(*number, 0.0);
    }
    if (full <= maximum)
        return {full, true};
    return {base, false};
}

CrownWingLayout CrownWingLayout::forContentWidth(double contentWidth) {
    // Written as a negation so that a NaN width also gives the empty wing.
    if (!(contentWidth > 0))
        return {0, false};
    return {std::min(contentWidth, maximum), false};
}

CrownBadgeLayout CrownBadgeLayout::make(const QList<double>& numbers, const QList<double>& abbreviated,
                                        bool safetyMark, bool fallback) {
    const qsizetype n = numbers.size();
    const double base = (safetyMark ? 42.0 : 22.0) + (n > 0 ? 6.0 * double(n - 1) : 0.0);

    QList<double> full;
    for (double width : numbers)
        full.append(badgeCell(width));
    QList<double> shortened;
    for (double width : abbreviated)
        shortened.append(badgeCell(width));

    CrownBadgeLayout layout;
    // An infinite cell from badgeCell() makes the sum infinite, so a single unmeasurable count
    // rules out the whole style. Three badges without the safety mark have a base of 34 and cells
    // of at least 24, 106 in all, so they end as glyphs: 34 + 54 = 88.
    if (base + sum(full) <= CrownWingLayout::maximum) {
        layout.numerals = Numerals::full;
        layout.cellWidths = full;
    } else if (shortened.size() == n && base + sum(shortened) <= CrownWingLayout::maximum) {
        // Abbreviations count only when every badge has one.
        layout.numerals = Numerals::abbreviated;
        layout.cellWidths = shortened;
    } else {
        layout.numerals = Numerals::glyphs;
        layout.cellWidths = QList<double>(n, 18.0);
    }
    layout.width = std::min(base + sum(layout.cellWidths) + (fallback ? 24.0 : 0.0), CrownWingLayout::maximum);
    return layout;
}

std::optional<FocusWing> FocusWing::make(const FocusTimer& timer, double at) {
    const auto mode = timer.featured();
    if (!mode)
        return std::nullopt;

    FocusWing wing;
    wing.running = timer.isRunning(*mode);
    wing.progress = timer.progress(*mode, at);
    if (*mode == FocusMode::stopwatch) {
        // The stopwatch rounds down where the countdown rounds up: 119 elapsed seconds read 1
        // minute, 61 remaining seconds read 2.
        const auto seconds = checked::truncatedToInt64(timer.elapsed(*mode, at));
        if (!seconds)
            return std::nullopt;
        wing.count = *seconds < 60 ? Count::seconds(*seconds) : Count::minutes(*seconds / 60);
    } else {
        const auto seconds = checked::toInt64(std::ceil(timer.remaining(*mode, at)));
        if (!seconds)
            return std::nullopt;
        // Minutes round up, so the figure reaches 0 only when the clock does.
        wing.count = *seconds < 60 ? Count::seconds(*seconds)
                                   : Count::minutes(*seconds / 60 + (*seconds % 60 != 0 ? 1 : 0));
    }
    return wing;
}

}  // namespace quillmoor
