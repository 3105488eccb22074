#include "core/approvals/approval_flag_words.h"

#include <algorithm>

#include <QtCore/QStringList>

namespace quillmoor::approval_flag_words {

QStringView view(std::u16string_view text) {
    return QStringView(text.data(), qsizetype(text.size()));
}

QString toQString(std::u16string_view text) {
    return view(text).toString();
}

QSet<QString> setOf(Table table) {
    QSet<QString> set;
    for (std::u16string_view entry : table)
        set.insert(toQString(entry));
    return set;
}

Lookup::Lookup() {
    for (const Wrapper& wrapper : kPrefixes)
        prefixes.insert(toQString(wrapper.name), Prefix{setOf(wrapper.optionsWithValue), wrapper.operands});
}

const Lookup& lookup() {
    static const Lookup tables;
    return tables;
}

bool isOneOf(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(), [text](std::u16string_view entry) { return text == view(entry); });
}

bool startsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.startsWith(view(entry)); });
}

bool endsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.endsWith(view(entry)); });
}

QString programName(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return text;
    const qsizetype start = text.lastIndexOf(u'/', end - 1) + 1;
    return text.sliced(start, end - start);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNameCharacter(QChar c) {
    return c == u'_' || isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAssignment(const QString& text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0 || isAsciiDigit(text.front()))
        return false;
    return std::all_of(text.begin(), text.begin() + equals, isNameCharacter);
}

bool isShortOptionWith(const QString& text, QChar letter) {
    return text.startsWith(u'-') && !text.startsWith(u"--") && text.size() >= 2 && text.indexOf(letter, 1) >= 0;
}

bool isLongOption(const QString& text, QStringView option) {
    return text == option ||
           (text.startsWith(option) && text.size() > option.size() && text.at(option.size()) == u'=');
}

bool isSecretProne(QStringView part) {
    return isOneOf(part, kSecretNames) || endsWithAny(part, kSecretSuffixes) || startsWithAny(part, kSecretPrefixes);
}

SqlTokens sqlTokens(const QString& text) {
    const QString lower = text.toLower();
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i == lower.size() || lower.at(i).isSpace() || lower.at(i) == u';') {
            if (i > start)
                tokens.append(lower.sliced(start, i - start));
            start = i + 1;
        }
    }
    SqlTokens summary;
    for (qsizetype i = 0; i < tokens.size() && !summary.destroys; ++i) {
        summary.destroys = tokens.at(i) == u"truncate" ||
                           (tokens.at(i) == u"drop" && i + 1 < tokens.size() && isOneOf(tokens.at(i + 1), kDroppedObjects));
    }
    if (!tokens.isEmpty()) {
        summary.first = tokens.front();
        summary.last = tokens.back();
    }
    return summary;
}

void SqlStream::read(const SqlTokens& tokens) {
    if (tokens.first.isEmpty())
        return;
    destroys = destroys || tokens.destroys || (afterDrop && isOneOf(tokens.first, kDroppedObjects));
    afterDrop = tokens.last == u"drop";
}

}  // namespace quillmoor::approval_flag_words
