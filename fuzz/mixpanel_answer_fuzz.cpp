// Reads any bytes as Mixpanel's answer to the unique-users query. An accepted answer
// gives one whole, non-negative count for a window that ends near the time asked, and
// both readers agree.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/signals/mixpanel_signals.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    constexpr double kNow = 1743465600;  // 2025-04-01T00:00:00Z

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto reading = MixpanelSignals::reading(bytes, kNow);
    const auto users = MixpanelSignals::uniqueUsers(bytes, kNow);
    require(reading.has_value() == users.has_value());
    if (!reading)
        return 0;
    require(reading->users >= 0 && reading->users == *users);
    require(std::isfinite(reading->windowEnd) && std::fabs(reading->windowEnd - kNow) <= 300);
    return 0;
}
