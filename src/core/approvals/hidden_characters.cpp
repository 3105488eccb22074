#include "core/approvals/hidden_characters.h"

#include <string_view>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include "core/foundation/text.h"

namespace quillmoor {
namespace HiddenCharacters {
namespace {

struct NamedCharacter {
    char32_t codePoint;
    std::u16string_view name;
    bool direction;  // flagged as a direction character and revealed in display text
};

// The names are the Unicode abbreviations.
constexpr NamedCharacter kNamed[] = {
    {0x202A, u"LRE", true},  {0x202B, u"RLE", true},  {0x202C, u"PDF", true},  {0x202D, u"LRO", true},
    {0x202E, u"RLO", true},  {0x2066, u"LRI", true},  {0x2067, u"RLI", true},  {0x2068, u"FSI", true},
    {0x2069, u"PDI", true},  {0x200E, u"LRM", true},  {0x200F, u"RLM", true},  {0x061C, u"ALM", true},
    {0x200B, u"ZWSP", true}, {0x200C, u"ZWNJ", true}, {0x200D, u"ZWJ", true},  {0x2060, u"WJ", true},
    {0xFEFF, u"BOM", true},  {0x2028, u"LS", false},  {0x2029, u"PS", false},
};

constexpr char16_t kOpen = u'\u27E8';
constexpr char16_t kClose = u'\u27E9';
constexpr char16_t kLeftToRightMark = u'\u200E';

QString nameText(std::u16string_view name) {
    return QStringView(name.data(), qsizetype(name.size())).toString();
}

struct Tables {
    QList<std::pair<char32_t, QString>> names;
    QHash<char32_t, QString> allNames;  // all nineteen, for tokens of named characters
    QHash<char32_t, QString> tokens;    // the seventeen
    QHash<QString, char32_t> codePoints;  // name to code point, all nineteen, to read tokens back

    Tables() {
        for (const NamedCharacter& named : kNamed) {
            const QString name = nameText(named.name);
            names.append({named.codePoint, name});
            allNames.insert(named.codePoint, name);
            codePoints.insert(name, named.codePoint);
            if (named.direction)
                tokens.insert(named.codePoint, name);
        }
    }
};

const Tables& tables() {
    static const Tables built;
    return built;
}

// Tokens already present in a text: ⟨NAME⟩, or ⟨U+XXXX⟩ with mathematical or ASCII
// angle brackets.
const QRegularExpression& tokenExpression() {
    static const QRegularExpression expression(
        QStringLiteral("\u27E8([A-Z]{2,4})\u27E9|[\u27E8<]U\\+([0-9A-F]{4,6})[\u27E9>]"));
    return expression;
}

bool isControl(char32_t c) {
    return c <= 0x08 || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

bool isScalar(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Calls f(scalar) for each scalar of the text; a lone surrogate is passed as itself.
template <typename F>
void forEachScalar(QStringView text, F f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)), text.sliced(i, 2));
            ++i;
        } else {
            f(char32_t(c.unicode()), text.sliced(i, 1));
        }
    }
}

QString controlToken(char32_t c) {
    return kOpen + QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') + kClose;
}

// The text with each lone surrogate replaced by U+FFFD. The expression engine finds
// nothing at all in text that is not well-formed UTF-16, so a single stray surrogate
// would otherwise hide every token in the text.
QString wellFormed(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool lone = false;
        if (c.isHighSurrogate())
            lone = !(i + 1 < text.size() && text.at(i + 1).isLowSurrogate());
        else if (c.isLowSurrogate())
            lone = !(i > 0 && text.at(i - 1).isHighSurrogate());
        if (!lone)
            continue;
        if (result.isNull())
            result = text;
        result[i] = QChar::ReplacementCharacter;
    }
    return result.isNull() ? text : result;
}

// Raw hidden characters first, then the ones written as tokens.
std::vector<char32_t> hiddenValues(const QString& text) {
    std::vector<char32_t> values;
    forEachScalar(text, [&values](char32_t c, QStringView) {
        if (token(c))
            values.push_back(c);
    });
    if (!text.contains(u"U+") && !text.contains(kOpen))
        return values;
    const QRegularExpression& expression = tokenExpression();
    if (!expression.isValid())
        return values;
    QRegularExpressionMatchIterator it = expression.globalMatch(wellFormed(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (!name.isEmpty()) {
            if (const auto found = tables().codePoints.constFind(name); found != tables().codePoints.constEnd())
                values.push_back(*found);
            continue;
        }
        const QString hex = match.captured(2);
        if (hex.isEmpty())
            continue;
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        if (ok && isScalar(char32_t(value)) && token(char32_t(value)))
            values.push_back(char32_t(value));
    }
    return values;
}

}  // namespace

QString label(Flag flag) {
    switch (flag) {
    case Flag::direction:
        //: Warning on an approval request that holds invisible characters which reorder text.
        return QCoreApplication::translate("QuillmoorCore", "Contains hidden direction characters");
    case Flag::other:
        //: Warning on an approval request that holds invisible or control characters.
        return QCoreApplication::translate("QuillmoorCore", "Contains hidden characters");
    }
    return {};
}

const QList<std::pair<char32_t, QString>>& names() {
    return tables().names;
}

const QHash<char32_t, QString>& tokens() {
    return tables().tokens;
}

std::optional<QString> token(char32_t scalar) {
    if (const auto name = tables().allNames.constFind(scalar); name != tables().allNames.constEnd())
        return kOpen + *name + kClose;
    if (isControl(scalar))
        return controlToken(scalar);
    return std::nullopt;
}

QString reveal(const QString& text) {
    bool needed = false;
    forEachScalar(text, [&needed](char32_t c, QStringView) { needed = needed || token(c).has_value(); });
    if (!needed)
        return text;
    QString result;
    result.reserve(text.size());
    forEachScalar(text, [&result](char32_t c, QStringView source) {
        if (const std::optional<QString> shown = token(c))
            result += *shown;
        else
            result += source;
    });
    return result;
}

QString revealLine(const QString& text) {
    QString result = reveal(text);
    if (!result.contains(u'\n') && !result.contains(u'\t'))
        return result;
    result.replace(u'\n', controlToken(u'\n'));
    result.replace(u'\t', controlToken(u'\t'));
    return result;
}

QString revealed(const QString& text) {
    const QHash<char32_t, QString>& named = tokens();
    QString result;
    result.reserve(text.size());
    forEachScalar(text, [&](char32_t c, QStringView source) {
        if (const auto name = named.constFind(c); name != named.constEnd())
            result += kOpen + *name + kClose;
        else
            result += source;
    });
    return result;
}

QString leftToRightDisplay(const QString& text) {
    const QString shown = revealed(text);
    QString result;
    result.reserve(shown.size() + 8);
    result += kLeftToRightMark;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (!isNewline(c)) {
            result += shown.at(i);
            continue;
        }
        if (c == u'\r' && i + 1 < shown.size() && shown.at(i + 1) == u'\n')
            ++i;  // one break
        result += u'\n';
        result += kLeftToRightMark;
    }
    return result;
}

std::optional<Flag> flag(const QStringList& texts) {
    const QHash<char32_t, QString>& direction = tokens();
    bool any = false;
    for (const QString& text : texts) {
        const std::vector<char32_t> values = hiddenValues(text);
        for (char32_t value : values) {
            if (direction.contains(value))
                return Flag::direction;
        }
        any = any || !values.empty();
    }
    if (any)
        return Flag::other;
    return std::nullopt;
}

}  // namespace HiddenCharacters

namespace ComposedText {

QString committed(const QString& text, const std::optional<MarkedRange>& marked) {
    if (!marked || marked->location == notFound)
        return text;
    const qsizetype location = marked->location;
    const qsizetype length = marked->length;
    if (location < 0 || length < 0 || location > text.size() || length > text.size() - location)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (const qsizetype edge : {location, location + length}) {
        characters.setPosition(edge);
        if (!characters.isAtBoundary())
            return text;
    }
    QString result = text;
    result.remove(location, length);
    return result;
}

}  // namespace ComposedText

}  // namespace quillmoor
