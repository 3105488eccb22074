#include "core/sources/health_summary.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {
namespace {

constexpr double kPressureThreshold = 90;
constexpr double kBusyCpuThreshold = 60;

// Absent and not-a-number readings never reach a threshold.
bool reaches(std::optional<double> reading, double threshold) {
    return reading && *reading >= threshold;
}

bool underPressure(const SystemTelemetry& system) {
    return reaches(system.cpuPercent, kPressureThreshold) || reaches(system.memoryPercent(), kPressureThreshold)
        || reaches(system.cpuCelsius, kPressureThreshold);
}

}  // namespace

HealthSummary HealthSummary::evaluate(const std::optional<Snapshot>& snapshot, bool online) {
    if (!online || !snapshot) {
        //: Machine health headline: no current readings from the machine.
        return {QCoreApplication::translate("QuillmoorCore", "Waiting for readings")};
    }
    if (snapshot->codex.waiting >= 1) {
        //: Machine health headline: an agent session waits for the user.
        return {QCoreApplication::translate("QuillmoorCore", "Needs your attention")};
    }
    if (underPressure(snapshot->system)) {
        //: Machine health headline: processor, memory or temperature is very high.
        return {QCoreApplication::translate("QuillmoorCore", "Machine under pressure")};
    }
    if (snapshot->codex.working >= 1 || reaches(snapshot->system.cpuPercent, kBusyCpuThreshold)) {
        //: Machine health headline: agents or the processor are busy.
        return {QCoreApplication::translate("QuillmoorCore", "Work in progress")};
    }
    //: Machine health headline: nothing needs attention.
    return {QCoreApplication::translate("QuillmoorCore", "All clear")};
}

}  // namespace quillmoor
