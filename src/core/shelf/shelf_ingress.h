#pragma once

// Limits and words of a drop on the shelf: how much of a large drop is read, what the
// AirDrop button sends, and the detail line of the notice after a drop.

#include <QtCore/QString>

namespace quillmoor {

struct ShelfIngressBudget {
    qint64 attempted = 0;  // read, counted from the first dropped item
    qint64 omitted = 0;    // left out because the shelf cannot take them

    ShelfIngressBudget() = default;
    ShelfIngressBudget(qint64 total, qint64 capacity);

    bool operator==(const ShelfIngressBudget&) const = default;
};

namespace ShelfSelectionLabel {
// Help text and accessibility label of the shelf's AirDrop button; fixed English.
QString airDrop(qint64 selectedCount);
}  // namespace ShelfSelectionLabel

namespace ShelfDropSummary {
enum class Outcome : quint8 { kept, ready };

// "3 items kept · 2 repeats combined · …": the first part always, the others only for
// counts above 0.
QString detail(qint64 kept, qint64 beyondLimit, qint64 unavailable, qint64 repeats, qint64 tooLarge,
               Outcome outcome);
}  // namespace ShelfDropSummary

}  // namespace quillmoor
