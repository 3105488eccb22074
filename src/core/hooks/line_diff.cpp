#include "core/hooks/line_diff.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillmoor::LineDiff {
namespace {

QList<QStringView> split(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringView(text).split(u'\n');
}

}  // namespace

QList<Line> lines(const QString& oldText, const QString& newText) {
    const QList<QStringView> a = split(oldText);
    const QList<QStringView> b = split(newText);
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    QList<Line> result;
    result.reserve(n + m);

    // Nothing to match on one side, or too many cells to match at all.
    if (n == 0 || m == 0 || n > maximumCells / m) {
        for (const QStringView line : a)
            result.append({Kind::removed, line.toString()});
        for (const QStringView line : b)
            result.append({Kind::added, line.toString()});
        return result;
    }

    // Both sides have at least one line, so no common run is longer than
    // sqrt(maximumCells) = 2000: 16 bits per cell are enough.
    const qsizetype width = m + 1;
    std::vector<quint16> table(size_t((n + 1) * width), 0);
    auto at = [&](qsizetype i, qsizetype j) -> quint16& { return table[size_t(i * width + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            // Code units compare exactly as the UTF-8 bytes would: no normalisation.
            if (a[i] == b[j])
                at(i, j) = quint16(at(i + 1, j + 1) + 1);
            else
                at(i, j) = std::max(at(i + 1, j), at(i, j + 1));
        }
    }

    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            result.append({Kind::same, a[i].toString()});
            ++i;
            ++j;
        } else if (i < n && (j >= m || at(i + 1, j) > at(i, j + 1))) {
            result.append({Kind::removed, a[i].toString()});
            ++i;
        } else {
            result.append({Kind::added, b[j].toString()});
            ++j;
        }
    }
    return result;
}

QString unified(const QString& oldText, const QString& newText, int context) {
    const QList<Line> all = lines(oldText, newText);
    const qsizetype count = all.size();
    const qsizetype reach = std::max(context, 0);

    // Positions to show: every changed line and its neighbours within reach.
    // Changed positions come in ascending order, so each position is marked at most once.
    std::vector<bool> shown(size_t(count), false);
    bool anyChange = false;
    qsizetype marked = -1;  // every position up to here is already decided
    for (qsizetype p = 0; p < count; ++p) {
        if (all[p].kind == Kind::same)
            continue;
        anyChange = true;
        const qsizetype from = std::max({qsizetype(0), p - reach, marked + 1});
        const qsizetype to = std::min(count - 1, p + reach);
        for (qsizetype q = from; q <= to; ++q)
            shown[size_t(q)] = true;
        marked = std::max(marked, to);
    }
    if (!anyChange)
        return u"No changes."_s;

    QStringList out;
    qsizetype previous = -1;
    for (qsizetype p = 0; p < count; ++p) {
        if (!shown[size_t(p)])
            continue;
        if (previous >= 0 && p > previous + 1)
            out.append(u"  …"_s);
        const Line& line = all[p];
        const QStringView prefix = line.kind == Kind::added ? u"+ " : line.kind == Kind::removed ? u"- " : u"  ";
        out.append(prefix + line.text);
        previous = p;
    }
    return out.join(u'\n');
}

}  // namespace quillmoor::LineDiff
