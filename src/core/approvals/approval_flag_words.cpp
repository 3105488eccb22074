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
    for (const Wrapper& wrapper : kPrefixes) {
        Prefix prefix{toQString(wrapper.shortOptions), toQString(wrapper.shortWithValue), toQString(wrapper.shortAttachedValue),
                      setOf(wrapper.longWithValue), {}, wrapper.operands, wrapper.runs,
                      toQString(wrapper.commandLetters), setOf(wrapper.commandLong), toQString(wrapper.programLetters),
                      setOf(wrapper.programLong), setOf(wrapper.longWithTwoValues), setOf(wrapper.longWithThreeValues),
                      wrapper.optionsAfterOperands, toQString(wrapper.processLetters), setOf(wrapper.processLong)};
        for (Table table : {wrapper.longWithValue, wrapper.longOptions, wrapper.commandLong, wrapper.longWithTwoValues,
                            wrapper.longWithThreeValues}) {
            for (std::u16string_view option : table)
                prefix.longOptions.append(toQString(option));
        }
        prefixes.insert(toQString(wrapper.name), prefix);
    }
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
    return readerName(text.sliced(start, end - start));
}

QString singleQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString wrapperName(const QString& name) {
    // ld.so, ld-linux-x86-64.so.2, ld-linux.so.2, ld64.so.1, ld-musl-x86_64.so.1
    if (name.startsWith(u"ld") && (name == u"ld.so" || (name.contains(u".so.") && (name.startsWith(u"ld-") ||
                                                                                 name.startsWith(u"ld64.")))))
        return QStringLiteral("ld.so");
    return name;
}

QString readerName(const QString& name) {
    if (isOneOf(name, kNodeNames))
        return QStringLiteral("node");
    if (name.isEmpty() || !isAsciiDigit(name.back()))
        return name;
    // python3.11, bash5, perl5.36, pypy3, ksh93, dash-0.5: a versioned name.
    qsizetype end = name.size();
    while (end > 0 && (isAsciiDigit(name.at(end - 1)) || name.at(end - 1) == u'.'))
        --end;
    if (end > 0 && name.at(end - 1) == u'-')
        --end;
    if (end == 0)
        return name;
    const QString base = name.first(end);
    if (isOneOf(base, kPythonNames))
        return QStringLiteral("python3");
    const Lookup& tables = lookup();
    return tables.shells.contains(base) || tables.interpreters.contains(base) ? base : name;
}

bool isLineBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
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
    qsizetype nameEnd = equals;
    if (text.at(nameEnd - 1) == u'+')
        --nameEnd;
    // NAME[subscript]=value sets one element of an array.
    if (nameEnd > 0 && text.at(nameEnd - 1) == u']') {
        const qsizetype open = text.indexOf(u'[');
        if (open <= 0 || open >= nameEnd)
            return false;
        nameEnd = open;
    }
    return nameEnd > 0 && std::all_of(text.begin(), text.begin() + nameEnd, isNameCharacter);
}

bool isShortOptionWith(const QString& text, QChar letter) {
    return text.startsWith(u'-') && !text.startsWith(u"--") && text.size() >= 2 && text.indexOf(letter, 1) >= 0;
}

bool isLongOption(const QString& text, QStringView option) {
    return text == option ||
           (text.startsWith(option) && text.size() > option.size() && text.at(option.size()) == u'=');
}

namespace {

// The name part of a long option word: up to "=", which gives its value.
QStringView longOptionName(const QString& text) {
    const qsizetype equals = text.indexOf(u'=');
    return QStringView(text).first(equals < 0 ? text.size() : equals);
}

template <typename List, typename Item>
std::optional<Item> namedIn(QStringView name, const List& known) {
    if (!name.startsWith(u"--") || name.size() < 3)
        return std::nullopt;
    const auto asView = [](const auto& option) { return QStringView(option.data(), qsizetype(option.size())); };
    for (const auto& option : known) {
        if (asView(option) == name)
            return Item(option);
    }
    std::optional<Item> found;
    for (const auto& option : known) {
        if (asView(option).startsWith(name)) {
            if (found)
                return std::nullopt;  // getopt refuses an ambiguous abbreviation
            found = Item(option);
        }
    }
    return found;
}

}  // namespace

QStringView longOptionNamed(const QString& text, Table known) {
    const QStringView name = longOptionName(text);
    const std::optional<std::u16string_view> found = namedIn<Table, std::u16string_view>(name, known);
    return found ? view(*found) : QStringView();
}

QString longOptionNamed(const QString& text, const QStringList& known) {
    return namedIn<QStringList, QString>(longOptionName(text), known).value_or(QString());
}

WrapperOption wrapperOption(const Lookup::Prefix& wrapper, const QString& text) {
    WrapperOption option;
    if (text.startsWith(u"--")) {
        option.longName = longOptionNamed(text, wrapper.longOptions);
        option.program = !option.longName.isEmpty() && wrapper.programLong.contains(option.longName);
        option.command = !option.longName.isEmpty() && wrapper.commandLong.contains(option.longName);
        option.process = !option.longName.isEmpty() && wrapper.processLong.contains(option.longName);
        const qsizetype equals = text.indexOf(u'=');
        if (wrapper.longWithTwoValues.contains(option.longName) || wrapper.longWithThreeValues.contains(option.longName)) {
            option.words = wrapper.longWithTwoValues.contains(option.longName) ? 3 : 4;
            return option;
        }
        if (option.longName.isEmpty() || (!wrapper.longWithValue.contains(option.longName) && !option.command))
            return option;
        if (equals >= 0)
            option.attached = text.sliced(equals + 1);
        else
            option.words = 2;
        return option;
    }
    // A cluster: letters up to the first that takes a value, which takes the rest.
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar letter = text.at(i);
        if (!wrapper.shortOptions.isEmpty() && !wrapper.shortOptions.contains(letter) &&
            !wrapper.commandLetters.contains(letter))
            return option;
        if (wrapper.programLetters.contains(letter))
            option.program = true;
        if (wrapper.processLetters.contains(letter))
            option.process = true;
        if (wrapper.shortAttachedValue.contains(letter))
            return option;
        if (wrapper.shortWithValue.contains(letter) || wrapper.commandLetters.contains(letter)) {
            option.letter = letter;
            option.command = wrapper.commandLetters.contains(letter);
            if (i + 1 < text.size())
                option.attached = text.sliced(i + 1);
            else
                option.words = 2;
            return option;
        }
    }
    return option;
}

const ProgramOperands* operandsRow(const QString& program) {
    static const QHash<QString, const ProgramOperands*> rows = [] {
        QHash<QString, const ProgramOperands*> byName;
        for (const ProgramOperands& row : kProgramOperands)
            byName.insert(toQString(row.name), &row);
        return byName;
    }();
    return rows.value(program, nullptr);
}

namespace {

const OperandOption* optionIn(OperandOptions options, QStringView name) {
    for (const OperandOption& option : options) {
        if (view(option.name) == name)
            return &option;
    }
    return nullptr;
}

// The long option a word names: written out, or, where the program takes them, an
// abbreviation no other of its long options shares. `other` tells one without a value.
const OperandOption* longOptionIn(const ProgramOperands& row, QStringView name, bool& other) {
    other = false;
    if (const OperandOption* exact = optionIn(row.longOptions, name))
        return exact;
    if (isOneOf(name, row.otherLong)) {
        other = true;
        return nullptr;
    }
    if (!row.abbreviates)
        return nullptr;
    const OperandOption* found = nullptr;
    int matches = 0;
    for (const OperandOption& option : row.longOptions) {
        if (view(option.name).startsWith(name)) {
            found = &option;
            ++matches;
        }
    }
    for (std::u16string_view option : row.otherLong) {
        if (view(option).startsWith(name)) {
            other = true;
            ++matches;
        }
    }
    if (matches != 1) {
        other = false;
        return nullptr;
    }
    return other ? nullptr : found;
}

}  // namespace

std::vector<OperandAt> operandsOf(const ProgramOperands& row, std::span<const ShellWord> args) {
    const size_t n = args.size();
    std::vector<OperandAt> kinds(n);
    std::vector<size_t> operands;
    bool given = false;
    bool ended = false;
    size_t i = 0;
    // The values of an option that are the next words: the last is of its kind.
    const auto takeValues = [&](const OperandOption& option, size_t at) {
        for (size_t k = 1; k <= option.values && at + k < n; ++k)
            kinds[at + k] = {k == option.values ? option.kind : Operand::data, 0};
        return std::min(n - 1, at + option.values);
    };
    // tar cf ARCHIVE: a first word without its dash is a cluster whose values follow in order.
    if (row.oldStyle && n > 0 && !args[0].text.startsWith(u'-') && !args[0].text.isEmpty()) {
        size_t next = 1;
        for (const QChar letter : args[0].text) {
            const OperandOption* option = optionIn(row.shortOptions, QStringView(&letter, 1));
            if (!option)
                continue;
            given = given || option->gives;
            for (size_t k = 1; k <= option->values && next < n; ++k, ++next)
                kinds[next] = {k == option->values ? option->kind : Operand::data, 0};
        }
        i = next;
    }
    for (; i < n; ++i) {
        const QString& word = args[i].text;
        if (ended || !word.startsWith(u'-') || word == u"-") {
            operands.push_back(i);
            ended = ended || !row.permutes;
            continue;
        }
        if (word == u"--") {
            ended = true;
            continue;
        }
        const qsizetype equals = word.indexOf(u'=');
        const QStringView name = equals < 0 ? QStringView(word) : QStringView(word).first(equals);
        if (const OperandOption* option = optionIn(row.wordOptions, name)) {
            given = given || option->gives;
            if (equals >= 0)
                kinds[i] = {option->kind, equals + 1};
            else
                i = takeValues(*option, i);
            continue;
        }
        if (word.startsWith(u"--")) {
            bool other = false;
            if (const OperandOption* option = longOptionIn(row, name, other)) {
                given = given || option->gives;
                if (equals >= 0 && option->values == 1)
                    kinds[i] = {option->kind, equals + 1};
                else
                    i = takeValues(*option, i);
            } else if (!other && equals >= 0) {
                kinds[i] = {Operand::path, equals + 1};  // an option it does not know: its value may be a file
            }
            continue;
        }
        for (qsizetype k = 1; k < word.size(); ++k) {
            const QStringView letter = QStringView(word).sliced(k, 1);
            if (const OperandOption* option = optionIn(row.shortOptions, letter)) {
                given = given || option->gives;
                if (k + 1 < word.size())
                    kinds[i] = {option->kind, k + 1};
                else
                    i = takeValues(*option, i);
                break;
            }
            if (row.optionalLetters.find(letter.front().unicode()) != std::u16string_view::npos)
                break;
        }
    }
    for (size_t k = 0; k < operands.size(); ++k) {
        const size_t at = operands[k];
        if (k == 0 && !given)
            kinds[at] = {row.first, 0};
        else if (row.assignments && isAssignment(args[at].text))
            kinds[at] = {Operand::data, 0};
        else
            kinds[at] = {row.rest, 0};
    }
    return kinds;
}

bool isSecretProne(QStringView part) {
    return isOneOf(part, kSecretNames) || (startsWithAny(part, kSecretPrefixes) && !endsWithAny(part, kSecretTemplates));
}

qsizetype secretPartCount(const QStringList& parts) {
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isSecretProne(parts.at(i)))
            return i + 1;
        for (const auto& run : kSecretRuns) {
            qsizetype k = 0;
            while (k < qsizetype(run.size()) && !run[size_t(k)].empty() && i + k < parts.size() &&
                   parts.at(i + k) == view(run[size_t(k)]))
                ++k;
            if (k == qsizetype(run.size()) || (k > 1 && run[size_t(k)].empty()))
                return i + k;
        }
    }
    return 0;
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
