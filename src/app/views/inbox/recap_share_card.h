#pragma once

// The weekly recap laid out as a fixed-size card for sharing as an image: a header, the
// recap's period and numbers, a note and the tagline, on the brand's midnight.

#include <QtCore/QSize>
#include <QtCore/QString>

#include "core/inbox/weekly_recap.h"

class QPainter;

namespace quillmoor {

class RecapShareCard {
public:
    // Points; the image is drawn at two pixels per point.
    static constexpr QSize kSize{360, 520};

    RecapShareCard(WeeklyRecap recap, QString machine) : m_recap(std::move(recap)), m_machine(std::move(machine)) {}

    const WeeklyRecap& recap() const { return m_recap; }
    const QString& machine() const { return m_machine; }

    // Draws the card into a painter whose coordinates are points, origin top left.
    void paint(QPainter& painter) const;

private:
    WeeklyRecap m_recap;
    QString m_machine;
};

}  // namespace quillmoor
