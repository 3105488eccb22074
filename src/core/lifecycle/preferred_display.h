#pragma once

// Which connected screen hosts the notch.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

struct DisplayCandidate {
    QString uuid;           // stable identifier, as stored in the user's choice
    quint32 numericID = 0;  // identifier while connected
    QString name;           // localized name
    bool notched = false;   // has a camera housing
    bool main = false;      // is the main display

    bool operator==(const DisplayCandidate&) const = default;
};

namespace PreferredDisplay {

// The requested screen when connected; else the previous host when it is notched and
// still there; else the first notched screen, the first main screen, the first screen;
// none without screens. `screens` are in the platform's order.
std::optional<DisplayCandidate> resolve(const std::optional<QString>& requested, const QList<DisplayCandidate>& screens,
                                        std::optional<quint32> previous);

}  // namespace PreferredDisplay
}  // namespace quillmoor
