#pragma once

// Flight boards for the Flights tests: a live board centred on an area, with aircraft
// placed by distance due north of the centre.

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/flights/flights_place.h"

namespace quillmoor::testing {

// About 0.009 degrees of latitude per kilometre.
constexpr double kBoardDegreesPerKm = 1 / 111.19492664455873;

struct BoardAircraft {
    const char* hex;
    double northKm = 1;
    const char* callsign = nullptr;
};

// A live, fresh board generated at `generatedAt` around `centre`, reaching `radiusNm`.
inline QByteArray flightsBoardJson(double generatedAt, const FlightsPlace& centre,
                                   const QList<BoardAircraft>& aircraft = {}, double radiusNm = 50,
                                   const QString& status = QStringLiteral("live")) {
    QJsonArray rows;
    for (const BoardAircraft& a : aircraft)
        rows.append(QJsonArray{QString::fromLatin1(a.hex), centre.latitude + a.northKm * kBoardDegreesPerKm,
                               centre.longitude, 1, 0, 3000,
                               a.callsign ? QJsonValue(QString::fromLatin1(a.callsign)) : QJsonValue()});
    const QJsonObject board{
        {QStringLiteral("ok"), true},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("kind"), QStringLiteral("island-board")},
        {QStringLiteral("cols"), QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"),
                                            QStringLiteral("age"), QStringLiteral("gnd"), QStringLiteral("alt"),
                                            QStringLiteral("cs")}},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("generatedAt"), generatedAt * 1000},
        {QStringLiteral("ageSec"), 1},
        {QStringLiteral("relayedAgeSec"), 2},
        {QStringLiteral("status"), status},
        {QStringLiteral("stale"), false},
        {QStringLiteral("centre"),
         QJsonObject{{QStringLiteral("lat"), centre.latitude}, {QStringLiteral("lon"), centre.longitude}}},
        {QStringLiteral("radiusNm"), radiusNm},
    };
    return QJsonDocument(board).toJson(QJsonDocument::Compact);
}

}  // namespace quillmoor::testing
