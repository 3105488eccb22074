#pragma once

// Pure rules about the app's own releases: comparing builds, announcing the first launch
// of a newer build, and reading the end of an update cycle.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

struct AppBuild {
    QString version;  // the marketing version, for example 1.4.2
    QString build;    // dot-separated decimal components, for example 214 or 2026.3.1

    // Compares build numbers component by component; the version plays no part.
    bool isNewer(const AppBuild& other) const;

    bool operator==(const AppBuild&) const = default;
};

namespace ReleaseNotice {

// The changelog page on the maker's site: https://<siteHost>/changelog/; none for a
// host that does not form a URL.
std::optional<QUrl> changelog(const QString& siteHost);

// True for the first launch of a build newer than the last one run; false with no last run.
bool announces(const AppBuild& current, const std::optional<AppBuild>& lastRun);

}  // namespace ReleaseNotice

struct UpdateCheckOutcome {
    enum class Kind : quint8 {
        failed,     // the message is shown to the user
        upToDate,   // no error, or no newer version
        dismissed,  // cancelled or put off by the user: not reported
    };

    // The error domain of the updater; only its errors are classified by code: 1001
    // means no newer version, 4007, 4008 and 1008 are ends the user chose.
    static QString updaterErrorDomain();

    Kind kind = Kind::upToDate;
    QString message;  // set for failed

    // An error of another domain, or of an unlisted code, fails with its message (an
    // empty message counts as none).
    static UpdateCheckOutcome classify(const std::optional<QString>& domain, std::optional<qint64> code,
                                       const std::optional<QString>& message);

    bool operator==(const UpdateCheckOutcome&) const = default;
};

}  // namespace quillmoor
