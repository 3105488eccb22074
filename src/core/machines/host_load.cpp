/*
 * Turns kernel texts into percentages and keeps no state between calls. cpuTicks reduces one text
 * to four running totals, and cpuPercent compares two such samples, so the caller has to keep the
 * older one. memoryPercent needs only a single text.
 */
#include "core/machines/host_load.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QList>

namespace quillmoor::HostLoad {
namespace {

double hostLoadClampedPercent(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
}

}  // namespace

std::optional<CpuTicks> cpuTicks(const QByteArray& procStat) {
    for (const QByteArray& line : procStat.split('\n')) {
        // simplified() folds the two blanks after "cpu" into one, so the numbers start at index 1;
        // per-core lines such as "cpu0" do not match.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() != "cpu")
            continue;
        // user nice system idle iowait irq softirq steal; older kernels stop earlier.
        if (fields.size() < 5)
            return std::nullopt;
        // Columns an older kernel leaves out stay 0.
        std::array<quint64, 8> values{};
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            bool ok = false;
            values[size_t(i - 1)] = fields.at(i).toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        // "cpu 10 1 5 80 4 0 1 0" gives user 10, system 5+0+1+0 = 6, idle 80+4 = 84, nice 1.
        return CpuTicks{values[0], values[2] + values[5] + values[6] + values[7], values[3] + values[4], values[1]};
    }
    return std::nullopt;
}

std::optional<double> cpuPercent(const CpuTicks& newer, const CpuTicks& older) {
    quint64 total = 0;
    for (size_t i = 0; i < newer.size(); ++i) {
        // The counters are unsigned, so a smaller newer value would wrap to a huge difference.
        if (newer[i] < older[i])
            return std::nullopt;
        total += newer[i] - older[i];
    }
    if (total == 0)
        return std::nullopt;
    // Index 2 is idle: differences of 20, 10, 60 and 10 make a total of 100 and 40 percent busy.
    const double idle = double(newer[2] - older[2]);
    return hostLoadClampedPercent((1.0 - idle / double(total)) * 100.0);
}

std::optional<double> memoryPercent(const QByteArray& procMeminfo) {
    std::optional<double> total;
    std::optional<double> available;
    for (const QByteArray& line : procMeminfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const double value = double(fields.at(1).toULongLong(&ok));
        if (!ok)
            continue;
        if (fields.first() == "MemTotal:")
            total = value;
        else if (fields.first() == "MemAvailable:")
            available = value;
    }
    if (!total || !available || *total <= 0)
        return std::nullopt;
    // The unit cancels out: 16000 total with 4000 available gives 75.
    return hostLoadClampedPercent((*total - *available) / *total * 100.0);
}

}  // namespace quillmoor::HostLoad
