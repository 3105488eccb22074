#include "app/modules/today/weekly_summary_controller.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"

namespace quillmoor {

WeeklySummaryController::WeeklySummaryController(Preferences& defaults)
    : now([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }), m_defaults(defaults) {
    if (const auto data = m_defaults.data(QString::fromLatin1(tallyKey))) {
        if (auto stored = json::decode<DailyTally>(*data, json::KeyStyle::Exact))
            m_tally = std::move(*stored);
    }
}

void WeeklySummaryController::recordAnswer() {
    record(DailyTally::Kind::answered, 1);
}

void WeeklySummaryController::recordTask(bool done) {
    record(DailyTally::Kind::tasksDone, done ? 1 : -1);
}

void WeeklySummaryController::record(DailyTally::Kind kind, qint64 delta) {
    m_tally.record(kind, delta, now(), Calendar::current());
    const QJsonValue encoded = m_tally.toJson();
    if (!encoded.isObject())
        return;  // the in-memory tally keeps the change
    m_defaults.setData(QString::fromLatin1(tallyKey), QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact));
}

qint64 WeeklySummaryController::today(DailyTally::Kind kind) const {
    const auto day = Calendar::current().date(now());
    if (!day)
        return 0;
    const auto found = m_tally.days().constFind(day->toString(QStringLiteral("yyyy-MM-dd")));
    if (found == m_tally.days().cend())
        return 0;
    return kind == DailyTally::Kind::answered ? found->answered : found->tasksDone;
}

}  // namespace quillmoor
