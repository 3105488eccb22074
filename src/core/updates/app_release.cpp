/*
 * Compares dotted build numbers, builds the changelog address, decides whether a launch announces
 * a new build, and sorts the end of an update check into three outcomes. Everything is computed
 * from the arguments, with no state kept between calls.
 */
#include "core/updates/app_release.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

namespace quillmoor {
namespace {

// A plain base-10 integer: an optional sign, then ASCII digits only. Anything else, and
// a value beyond 64 bits, counts as 0.
qint64 component(QStringView piece) {
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
        return 0;
    // Digits of a negative number are subtracted as they come, so the lowest 64-bit value can be
    // read without overflowing on the way: "-12" goes 0, -1, -12.
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (__builtin_mul_overflow(value, qint64(10), &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return 0;
    }
    return value;
}

QList<qint64> components(const QString& build) {
    QList<qint64> numbers;
    // Empty pieces vanish instead of counting as 0, so "1..2" reads as 1, 2 and an empty build
    // gives an empty list.
    for (const QStringView piece : QStringView(build).split(u'.', Qt::SkipEmptyParts))
        numbers.append(component(piece));
    return numbers;
}

}  // namespace

bool AppBuild::isNewer(const AppBuild& other) const {
    const QList<qint64> mine = components(build);
    const QList<qint64> theirs = components(other.build);
    const qsizetype length = std::max(mine.size(), theirs.size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing component counts as 0: "1.4" and "1.4.0" are equal, and neither is newer,
        // while "1.10" beats "1.9" because 10 and 9 are compared as numbers.
        const qint64 a = mine.value(i, 0);
        const qint64 b = theirs.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

namespace ReleaseNotice {

std::optional<QUrl> changelog(const QString& siteHost) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setPath(QStringLiteral("/changelog/"));
    // Last: every setter clears the error an earlier one left.
    url.setHost(siteHost, QUrl::StrictMode);
    if (siteHost.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

bool announces(const AppBuild& current, const std::optional<AppBuild>& lastRun) {
    return lastRun && current.isNewer(*lastRun);
}

}  // namespace ReleaseNotice

QString UpdateCheckOutcome::updaterErrorDomain() {
    return QStringLiteral("app.quillmoor.updater");
}

UpdateCheckOutcome UpdateCheckOutcome::classify(const std::optional<QString>& domain, std::optional<qint64> code,
                                                const std::optional<QString>& message) {
    // Without both a domain and a code there is no error to classify, so a message given alone is
    // ignored.
    if (!domain || !code)
        return {Kind::upToDate, {}};
    if (*domain == updaterErrorDomain()) {
        switch (*code) {
        case 1001:
            return {Kind::upToDate, {}};
        case 4007:
        case 4008:
        case 1008:
            return {Kind::dismissed, {}};
        default:
            // Unlisted codes leave the switch and are treated like errors of another domain below.
            break;
        }
    }
    if (message && !message->isEmpty())
        return {Kind::failed, *message};
    //: Shown when an update check failed without a message of its own.
    return {Kind::failed, QCoreApplication::translate("QuillmoorCore", "The update check failed.")};
}

}  // namespace quillmoor
