/*
 * Runs one request's command and path list through a single FlagFinder and keeps the distinct
 * findings in matches. The display forms are derived from that list on demand: reasons() orders
 * and deduplicates the texts, and accessibilityText() joins them into a sentence. A process-wide
 * atomic counter goes up with each run of the checking constructor, while default-constructed
 * flags leave it alone.
 */
#include "core/approvals/approval_flags.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <unordered_set>
#include <vector>

#include <QtCore/QHashFunctions>
#include <QtCore/QSet>

#include "core/approvals/approval_flag_rules.h"

namespace quillmoor {
namespace {

std::atomic<quint64> g_timesFound{0};

struct MatchHash {
    size_t operator()(const ApprovalFlags::Match& match) const {
        // Whether a range exists is hashed on its own, so a finding without one and a finding at 0
        // to 0 feed the hash different values.
        return qHashMulti(0, int(match.rule), match.reason, match.range.has_value(),
                          match.range ? match.range->start : 0, match.range ? match.range->end : 0);
    }
};

}  // namespace

ApprovalFlags::ApprovalFlags(const std::optional<QString>& command, const std::optional<QString>& path,
                             const std::optional<QString>& cwd) {
    g_timesFound.fetch_add(1, std::memory_order_relaxed);
    FlagFinder finder(cwd);
    if (command) {
        const ShellText text(*command);
        finder.check(text, text.whole(), 0);
    }
    if (path) {
        // Only a comma followed by a space separates paths.
        for (const QString& piece : path->split(QStringLiteral(", "), Qt::SkipEmptyParts))
            finder.checkPath(piece, std::nullopt);
    }
    // The set only filters; the list keeps the finder's order, which the set would lose.
    std::unordered_set<Match, MatchHash> seen;
    for (const Match& match : finder.matches()) {
        if (seen.insert(match).second)
            matches.append(match);
    }
}

quint64 ApprovalFlags::timesFound() {
    return g_timesFound.load(std::memory_order_relaxed);
}

const ApprovalFlags& ApprovalFlags::none() {
    static const ApprovalFlags empty;
    return empty;
}

QStringList ApprovalFlags::reasons() const {
    std::vector<qsizetype> order(size_t(matches.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorts indexes, so matches itself stays in found order. Starts of 8, none and 2 come out as
    // 2, 8, none; ties keep their found order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        const std::optional<ShellRange>& left = matches.at(a).range;
        const std::optional<ShellRange>& right = matches.at(b).range;
        if (left && right)
            return left->start < right->start;
        return left.has_value() && !right.has_value();
    });
    QStringList reasons;
    QSet<QString> seen;
    for (qsizetype index : order) {
        const QString& reason = matches.at(index).reason;
        // Matches that differ only in rule or range can share a text, so it is deduplicated again
        // here.
        if (!seen.contains(reason)) {
            seen.insert(reason);
            reasons.append(reason);
        }
    }
    return reasons;
}

QList<ShellRange> ApprovalFlags::underlined() const {
    QList<ShellRange> ranges;
    for (const Match& match : matches) {
        if (match.range)
            ranges.append(*match.range);
    }
    return ranges;
}

QString ApprovalFlags::accessibilityText() const {
    if (matches.isEmpty())
        return {};
    return QStringLiteral("Flagged: ") + reasons().join(QStringLiteral(", ")) + u'.';
}

}  // namespace quillmoor
