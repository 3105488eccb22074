#pragma once

// The pure half of the Mixpanel exchange: the Insights query body for the unique users
// of the past 24 hours, and the strict reading of the answer.

#include <expected>

#include <QtCore/QByteArray>

#include "core/signals/signal_error.h"

namespace quillmoor::MixpanelSignals {

struct Reading {
    qint64 users = 0;      // unique users over the window
    double windowEnd = 0;  // the answer's "to_date", seconds since 1970
    bool operator==(const Reading&) const = default;
};

// Compact UTF-8 JSON; invalidProject for an id below 1.
std::expected<QByteArray, SignalError> requestBody(qint64 projectID);

// Accepts one whole-window unique count for a 24-hour window that ends near `now`.
std::expected<Reading, SignalFailure> reading(const QByteArray& body, double now);

// The same reading, users only.
std::expected<qint64, SignalFailure> uniqueUsers(const QByteArray& body, double now);

}  // namespace quillmoor::MixpanelSignals
