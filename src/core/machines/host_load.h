#pragma once

// This computer's CPU and memory use from the kernel's /proc texts. CPU time is kept as
// four counters in the order user, system, idle, nice: system holds system, irq, softirq
// and steal; idle holds idle and iowait (waiting on the disk is no work of the CPU).

#include <array>
#include <optional>

#include <QtCore/QByteArray>

namespace quillmoor::HostLoad {

using CpuTicks = std::array<quint64, 4>;

// The aggregate "cpu" line of /proc/stat; none when it is missing or malformed.
std::optional<CpuTicks> cpuTicks(const QByteArray& procStat);

// Percent busy between two samples, 0 to 100; none when a counter went backwards or no
// time passed.
std::optional<double> cpuPercent(const CpuTicks& newer, const CpuTicks& older);

// (MemTotal − MemAvailable) ÷ MemTotal × 100 from /proc/meminfo, 0 to 100; none when a
// field is missing or MemTotal is 0.
std::optional<double> memoryPercent(const QByteArray& procMeminfo);

}  // namespace quillmoor::HostLoad
