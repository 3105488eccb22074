/*
 * Builds the text of a problem report and the mail link that carries it. The constructor reduces
 * the raw hang log to a few short lines, body lays these out under the version details, and
 * mailURL percent-encodes a finished body. mailURL is static and takes the body as an argument, so
 * the text it sends need not be what body returned.
 */
#include "core/diagnostics/problem_report.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include "core/foundation/text.h"

namespace quillmoor {
namespace {

// Characters of a URL query that stay as they are in a mail link: the query's own set
// without & + = ? #, which would end or change a field.
constexpr char kMailKeep[] = "!$'()*,/:;@";

std::optional<QByteArray> encoded(const QString& text) {
    // A lone surrogate has no UTF-8 form.
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    // "%", "&" and line breaks are outside the kept set, so they become %25, %26 and %0A and
    // cannot be read as part of the link.
    return text.toUtf8().toPercentEncoding(kMailKeep);
}

}  // namespace

QString ProblemReport::subject() {
    return QStringLiteral("Quillmoor problem report");
}

ProblemReport::ProblemReport(QString appVersion, QString macOSVersion, QString macModel,
                             const std::optional<QString>& hangsLog, std::optional<RemovalFeedback> removal)
    : appVersion(std::move(appVersion)),
      macOSVersion(std::move(macOSVersion)),
      macModel(std::move(macModel)),
      recentHangs(cleanedHangs(hangsLog)),
      removal(std::move(removal)) {}

QStringList ProblemReport::cleanedHangs(const std::optional<QString>& hangsLog) {
    // Every line break: LF, CR (CR LF gives one empty piece, dropped), VT, FF, NEL, LS, PS.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines = hangsLog.value_or(QString()).split(breaks, Qt::SkipEmptyParts);
    // Blank lines go before the count is taken, so they do not use up places among the last
    // hangLines.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    if (lines.size() > hangLines)
        lines = lines.sliced(lines.size() - hangLines);
    for (QString& line : lines) {
        // Cutting at grapheme boundaries keeps a combined character whole. The ellipsis comes on
        // top of the limit, so a cut line has lineLimit + 1 characters.
        const QString kept = firstGraphemes(line, lineLimit);
        if (kept.size() < line.size())
            line = kept + u'…';
    }
    return lines;
}

QString ProblemReport::body() const {
    QString text = QStringLiteral("What happened:\n\n\nWhat you expected:\n\n\nQuillmoor ") + appVersion;
    text += QStringLiteral("\nSystem ") + macOSVersion;
    text += QStringLiteral("\nModel ") + macModel;
    if (removal)
        text += u'\n' + removal->reportLine();
    text += QStringLiteral("\n\nRecent hangs (last %1 lines of hangs.log):\n").arg(hangLines);
    if (recentHangs.isEmpty())
        text += QStringLiteral("None recorded.");
    else
        text += QStringLiteral("```\n") + recentHangs.join(u'\n') + QStringLiteral("\n```");
    return text;
}

std::optional<QUrl> ProblemReport::mailURL(const QString& body, const QString& supportAddress) {
    const auto encodedSubject = encoded(subject());
    const auto encodedBody = encoded(body);
    if (!encodedSubject || !encodedBody)
        return std::nullopt;
    // The address is inserted without encoding, so it must already be in the form a mailto link
    // accepts.
    const QByteArray link = "mailto:" + supportAddress.toUtf8() + "?subject=" + *encodedSubject + "&body=" +
                            *encodedBody;
    QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

}  // namespace quillmoor
