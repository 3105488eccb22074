#pragma once

// `--check-ux-freshness DIR`: proves that the panel notices on its own when its
// telemetry goes stale. The same hosted NotchView is captured while the sample sessions
// are fresh and again nine seconds later, with nothing of the store changed in between;
// the text of both images is read back from the pixels and judged, and everything is
// recorded in freshness.json beside Freshness-before.png and Freshness-after.png.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::FreshnessCheck {

// What one run saw: elapsed seconds on the store's clock, which stands still until the
// first capture is taken, from the start to the end of each capture, whether
// the snapshot and its received time survived the wait, and the lines read back.
struct Observation {
    double beforeElapsed = 0;
    double afterElapsed = 0;
    bool sameSnapshot = false;
    bool sameReceivedTimestamp = false;
    QStringList beforeText;
    QStringList afterText;
};

// The eight assertions by name, each true when it holds.
QJsonObject assertions(const Observation& observation);
// freshness.json's twelve keys.
QJsonObject report(const Observation& observation, double totalElapsed);

// Runs the check into `folder` (created as needed); answers the summary sentence or throws
// the failure: "The same-view native freshness check failed; inspect freshness.json." once
// the report is written, or the first error before it.
QString run(const QString& folder);

}  // namespace quillmoor::FreshnessCheck
