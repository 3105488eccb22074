#pragma once

// The plain-text problem report the user reviews and sends from "Report a problem…",
// and its mail link. The caller gathers the inputs; nothing here reads or sends.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "core/removal/removal_reason.h"

namespace quillmoor {

struct ProblemReport {
    static constexpr int hangLines = 20;   // hang-log lines kept
    static constexpr int lineLimit = 240;  // characters kept per line
    static QString subject();              // "Quillmoor problem report"

    QString appVersion;
    QString macOSVersion;  // the system's version text
    QString macModel;      // the machine's model (on Linux, from /sys/class/dmi/id)
    QStringList recentHangs;
    // The reason given when removing the app's entries from Claude Code, if recorded.
    std::optional<RemovalFeedback> removal;

    ProblemReport() = default;
    // `hangsLog` is the tail of the hang log, none when missing or unreadable.
    ProblemReport(QString appVersion, QString macOSVersion, QString macModel, const std::optional<QString>& hangsLog,
                  std::optional<RemovalFeedback> removal);

    // The last non-blank lines of the log, each cut to `lineLimit` characters.
    static QStringList cleanedHangs(const std::optional<QString>& hangsLog);

    QString body() const;

    // "mailto:<address>?subject=…&body=…"; none when the body cannot be encoded.
    static std::optional<QUrl> mailURL(const QString& body, const QString& supportAddress);

    bool operator==(const ProblemReport&) const = default;
};

}  // namespace quillmoor
