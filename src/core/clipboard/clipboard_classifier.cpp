/*
 * Sorts a piece of text into a kind by trying the narrow tests first and returning the first that
 * matches; plain text is what remains. kind trims its input before testing, while color and cssRGB
 * take the text as it is, so white space around a colour makes them return none. cssRGB reuses the
 * parsing in color and scales the result back to 0 to 255.
 */
#include "core/clipboard/clipboard_classifier.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include "core/foundation/unicode_text.h"

namespace quillmoor::ClipboardClassifier {
namespace {

// Markers of code in a text of several lines; found anywhere, case included.
constexpr std::array<const char*, 12> kCodeMarkers = {"{",    "}",       "=>",      "->",   "func ", "let ",
                                                      "const ", "import ", "def ", "</", "();",  "$ "};

// ASCII only, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hasWhiteSpace(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isWhiteSpace(c.unicode()); });
}

bool isWebLink(const QString& token) {
    const QUrl url(token, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    const QString host = url.host();
    // The dot keeps out single-word hosts such as localhost.
    return !host.isEmpty() && host.contains(u'.');
}

bool isEmailAddress(const QString& token) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(token).hasMatch();
}

bool looksLikeCode(const QString& text) {
    // kind passes trimmed text, so one line with a trailing newline still counts as a single line.
    if (!text.contains(u'\n'))
        return false;
    return std::any_of(kCodeMarkers.begin(), kCodeMarkers.end(),
                       [&](const char* marker) { return text.contains(QLatin1StringView(marker)); });
}

}  // namespace

ClipboardKind kind(const QString& text) {
    const QString trimmed = text.trimmed();
    if (color(trimmed))
        return ClipboardKind::color;
    // Links and addresses must be the whole text; a sentence that contains one goes on to the code
    // test.
    if (!hasWhiteSpace(trimmed)) {
        if (isWebLink(trimmed))
            return ClipboardKind::link;
        if (isEmailAddress(trimmed))
            return ClipboardKind::email;
    }
    if (looksLikeCode(trimmed))
        return ClipboardKind::code;
    return ClipboardKind::text;
}

std::optional<Color> color(const QString& text) {
    if (!text.startsWith(u'#'))
        return std::nullopt;
    QString hex = text.sliced(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    if (!std::all_of(hex.cbegin(), hex.cend(), isHexDigit))
        return std::nullopt;
    // Each digit of the short form is doubled: "#1af" becomes "11aaff".
    if (hex.size() == 3) {
        QString doubled;
        for (QChar digit : hex)
            doubled.append(digit).append(digit);
        hex = doubled;
    }
    // Reads the first six digits, so the last two of an eight-digit colour are ignored. The digits
    // are already checked and fit in 24 bits, so the conversion needs no error flag.
    const uint value = hex.first(6).toUInt(nullptr, 16);
    return Color{double((value >> 16) & 0xFF) / 255, double((value >> 8) & 0xFF) / 255, double(value & 0xFF) / 255};
}

// Rounding undoes the division by 255 even when the product falls just under a whole number, so
// "#1af" gives "rgb(17, 170, 255)".
std::optional<QString> cssRGB(const QString& text) {
    const auto c = color(text);
    if (!c)
        return std::nullopt;
    // std::round rounds halves away from zero.
    const auto channel = [](double component) { return qint64(std::round(component * 255)); };
    return QStringLiteral("rgb(%1, %2, %3)").arg(channel(c->red)).arg(channel(c->green)).arg(channel(c->blue));
}

}  // namespace quillmoor::ClipboardClassifier
