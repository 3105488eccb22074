// Reads any bytes as the flight service's board and turns an accepted board into the
// reading for a watched area. A reading lists at most 32 aircraft, nearest first, and
// the reading itself reads back from its stored form.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/flights/flights_board.h"
#include "core/foundation/json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    constexpr double kNow = 1750000000;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto board = FlightsBoard::decode(bytes, kNow);
    if (!board)
        return 0;
    require(bytes.size() <= FlightsBoard::maximumBytes);
    static const auto place = FlightsPlace::make(59.9, 10.7, QStringLiteral("Here"), 10);
    require(place.has_value());
    (void)board->covers(*place);
    for (const double now : {kNow, kNow + 30, kNow + 3600}) {
        const FlightsReading reading = board->reading(*place, now);
        require(reading.aircraft.size() <= 32);
        for (qsizetype i = 1; i < reading.aircraft.size(); ++i)
            require(reading.aircraft.at(i - 1).distanceKm <= reading.aircraft.at(i).distanceKm);
        for (const NearbyAircraft& aircraft : reading.aircraft) {
            (void)aircraft.summary();
            (void)aircraft.link();
        }
        (void)reading.answer();
        const auto again = json::decode<FlightsReading>(json::toBytes(reading.toJson()), json::KeyStyle::Exact);
        require(again.has_value());
    }
    return 0;
}
