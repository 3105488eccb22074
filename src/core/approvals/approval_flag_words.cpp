/*
 * Reads the words and small scripts of a command on their text alone and reports facts about them,
 * without judging them. Names are first brought to one spelling, so that the lookup tables can be
 * asked about them; wrapperOption then reads one option of a wrapper, and operandsOf sorts a
 * program's arguments into option values and operands. awkEffects and sedEffects scan a script and
 * return the commands and files it names, with the kind `built` where the text does not settle a
 * command. The tables behind lookup() and operandsRow() are built on first use and then stay
 * constant, while SqlStream carries state from one piece of SQL to the next, so its pieces must be
 * read in order.
 */
#include "core/approvals/approval_flag_words.h"

#include <algorithm>

#include <QtCore/QStringList>

namespace quillmoor::approval_flag_words {

// Copies nothing: the view points at the caller's characters and is valid just as long as they
// are.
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

// Turns the constant wrapper table into sets and strings for quick tests. The braces fill Prefix
// by position, so a field added to Prefix must be added at the same place here; the empty braces
// leave longOptions to the loop below.
Lookup::Lookup() {
    for (const Wrapper& wrapper : kPrefixes) {
        Prefix prefix{toQString(wrapper.shortOptions), toQString(wrapper.shortWithValue), toQString(wrapper.shortAttachedValue),
                      setOf(wrapper.longWithValue), {}, wrapper.operands, wrapper.runs,
                      toQString(wrapper.commandLetters), setOf(wrapper.commandLong), toQString(wrapper.programLetters),
                      setOf(wrapper.programLong), setOf(wrapper.longWithTwoValues), setOf(wrapper.longWithThreeValues),
                      wrapper.optionsAfterOperands, toQString(wrapper.processLetters), setOf(wrapper.processLong)};
        // longOptions gathers the long names that wrapperOption can recognise. The names in
        // programLong and processLong are not added here, so each must also stand in one of these
        // tables to be found. A name belongs in one table alone: listed twice, its abbreviation
        // would match twice and be refused as ambiguous.
        for (Table table : {wrapper.longWithValue, wrapper.longOptions, wrapper.commandLong, wrapper.longWithTwoValues,
                            wrapper.longWithThreeValues}) {
            for (std::u16string_view option : table)
                prefix.longOptions.append(toQString(option));
        }
        prefixes.insert(toQString(wrapper.name), prefix);
    }
}

// Built at the first call and shared from then on. The constructor must not reach a function that
// calls lookup(), such as readerName, because entering the initialisation of a static again is
// undefined.
const Lookup& lookup() {
    static const Lookup tables;
    return tables;
}

bool isOneOf(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(), [text](std::u16string_view entry) { return text == view(entry); });
}

// An empty entry in the table would match every text, here and in endsWithAny.
bool startsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.startsWith(view(entry)); });
}

bool endsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.endsWith(view(entry)); });
}

// Takes the last part of a path and folds its version away: "/usr/bin/bash5/" loses the trailing
// slash, `start` lands after "bin/", and readerName gets "bash5". A text that is empty or all
// slashes has no last part and comes back unchanged.
QString programName(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return text;
    const qsizetype start = text.lastIndexOf(u'/', end - 1) + 1;
    return readerName(text.sliced(start, end - start));
}

// Makes one shell word that reads back as the text. Nothing can be escaped inside single quotes,
// so each quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty text gives '', which is still a word.
QString singleQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Folds the names of the dynamic loader into one, so that one table key serves them all. It
// expects a name without folders: a full path does not begin with "ld" and is returned as it is.
QString wrapperName(const QString& name) {
    // ld.so, ld-linux-x86-64.so.2, ld-linux.so.2, ld64.so.1, ld-musl-x86_64.so.1
    if (name.startsWith(u"ld") && (name == u"ld.so" || (name.contains(u".so.") && (name.startsWith(u"ld-") ||
                                                                                 name.startsWith(u"ld64.")))))
        return QStringLiteral("ld.so");
    return name;
}

// Gives the one name under which the tables know a shell or interpreter. A name that does not end
// in a digit is returned as it stands, so "python" stays "python", while a numbered name whose
// stem is in kPythonNames becomes "python3".
QString readerName(const QString& name) {
    if (isOneOf(name, kNodeNames))
        return QStringLiteral("node");
    if (name.isEmpty() || !isAsciiDigit(name.back()))
        return name;
    // python3.11, bash5, perl5.36, pypy3, ksh93, dash-0.5: a versioned name.
    qsizetype end = name.size();
    // Strips the version from the end: "dash-0.5" loses "0.5", then the dash, which leaves "dash".
    // A name made of nothing but digits and dots has no stem and is kept.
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
    // The stem counts just when a table holds it. Otherwise the digits are part of the name, as in
    // "base64" or "sha256", and cutting them would name a different program.
    return tables.shells.contains(base) || tables.interpreters.contains(base) ? base : name;
}

bool isLineBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Unlike QChar::isDigit, this refuses the digits of other scripts, which neither a shell name nor
// a version number uses.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNameCharacter(QChar c) {
    return c == u'_' || isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Tells NAME=value, NAME+=value and NAME[subscript]=value from other words. For "a[1]+=x" the "="
// is at 5, the "+" moves nameEnd to 4, the "]" before it leads back to the "[" at 1, and the name
// checked is "a". The value itself is not looked at.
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
        // The search for "[" covers the whole word, so it may find one in the value: in "a]=[" it
        // is at 3, behind nameEnd at 2, and there is no subscript. A bracket at 0 leaves no name.
        if (open <= 0 || open >= nameEnd)
            return false;
        nameEnd = open;
    }
    return nameEnd > 0 && std::all_of(text.begin(), text.begin() + nameEnd, isNameCharacter);
}

// Looks for the letter anywhere after the dash without knowing which letters take values, so
// "-ofile" also counts as holding "f". A lone "-" and long options do not count.
bool isShortOptionWith(const QString& text, QChar letter) {
    return text.startsWith(u'-') && !text.startsWith(u"--") && text.size() >= 2 && text.indexOf(letter, 1) >= 0;
}

// Needs the full name, alone or followed by "=": "--exec=x" matches "--exec", but "--execute" and
// the abbreviation "--exe" do not. longOptionNamed is the one that accepts abbreviations.
bool isLongOption(const QString& text, QStringView option) {
    return text == option ||
           (text.startsWith(option) && text.size() > option.size() && text.at(option.size()) == u'=');
}

namespace {

// The name part of a long option word: up to "=", which gives its value.
QStringView longOptionName(const QString& text) {
    // The view points into `text`, so it must not outlive it.
    const qsizetype equals = text.indexOf(u'=');
    return QStringView(text).first(equals < 0 ? text.size() : equals);
}

// Finds the option a long name stands for, for both kinds of list. The length test refuses a bare
// "--", which ends the options and would otherwise be a prefix of every long name.
template <typename List, typename Item>
std::optional<Item> namedIn(QStringView name, const List& known) {
    if (!name.startsWith(u"--") || name.size() < 3)
        return std::nullopt;
    const auto asView = [](const auto& option) { return QStringView(option.data(), qsizetype(option.size())); };
    // An exact name is looked for first, because it wins even when longer options begin with it.
    for (const auto& option : known) {
        if (asView(option) == name)
            return Item(option);
    }
    // A prefix counts when just one option begins with it. With "--user" and "--unset" known,
    // "--us" gives "--user" and "--u" gives nothing.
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

// The result is the full name from the table, not the word's spelling, and it is valid as long as
// the table's characters. It is empty when nothing or more than one option matches.
QStringView longOptionNamed(const QString& text, Table known) {
    const QStringView name = longOptionName(text);
    const std::optional<std::u16string_view> found = namedIn<Table, std::u16string_view>(name, known);
    return found ? view(*found) : QStringView();
}

QString longOptionNamed(const QString& text, const QStringList& known) {
    return namedIn<QStringList, QString>(longOptionName(text), known).value_or(QString());
}

// Reads one option word of a wrapper. `words` counts the option itself, so 2 means that its value
// is the next word, while `attached` holds a value written in the same word. The caller needs this
// to step over values and arrive at the program the wrapper runs.
WrapperOption wrapperOption(const Lookup::Prefix& wrapper, const QString& text) {
    WrapperOption option;
    if (text.startsWith(u"--")) {
        // The sets are asked for the full name, so an abbreviation such as "--us" must be resolved
        // before any of them is tested.
        option.longName = longOptionNamed(text, wrapper.longOptions);
        option.program = !option.longName.isEmpty() && wrapper.programLong.contains(option.longName);
        option.command = !option.longName.isEmpty() && wrapper.commandLong.contains(option.longName);
        option.process = !option.longName.isEmpty() && wrapper.processLong.contains(option.longName);
        const qsizetype equals = text.indexOf(u'=');
        // Options with several values take them from the following words: the option and two
        // values make 3 words, the option and three make 4. An "=" in the word is not read here.
        if (wrapper.longWithTwoValues.contains(option.longName) || wrapper.longWithThreeValues.contains(option.longName)) {
            option.words = wrapper.longWithTwoValues.contains(option.longName) ? 3 : 4;
            return option;
        }
        // An option that is unknown or takes no value covers its own word alone, even when it is
        // written with "=".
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
        // An unknown letter ends the reading, and what earlier letters set is kept. An empty
        // shortOptions accepts any letter; when it is filled, the letters of the value, program
        // and process lists must be in it too, or they are never reached.
        if (!wrapper.shortOptions.isEmpty() && !wrapper.shortOptions.contains(letter) &&
            !wrapper.commandLetters.contains(letter))
            return option;
        if (wrapper.programLetters.contains(letter))
            option.program = true;
        if (wrapper.processLetters.contains(letter))
            option.process = true;
        // Such a letter takes a value only from its own word. The rest of the word is that value,
        // so reading on would take its characters for options, and the next word is not touched.
        if (wrapper.shortAttachedValue.contains(letter))
            return option;
        // The first letter with a value ends the cluster. With "u" as such a letter, "-uroot"
        // gives the attached value "root"; in "-nu" nothing follows it, so the value is the next
        // word and `words` is 2.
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
    // The map keeps pointers into kProgramOperands, so the loop must bind each row by reference:
    // the address of a copy would dangle. A program without a row gives null.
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
    // A full name is decided before abbreviations, in both lists, so an option that is the
    // beginning of a longer one stays usable.
    if (const OperandOption* exact = optionIn(row.longOptions, name))
        return exact;
    if (isOneOf(name, row.otherLong)) {
        other = true;
        return nullptr;
    }
    if (!row.abbreviates)
        return nullptr;
    // Abbreviations are counted over both lists together, since an option without a value makes a
    // prefix as ambiguous as one with a value.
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
    // With no match or several, `other` is reset so that the caller sees an unknown option. That
    // matters to operandsOf, which treats the value after "=" of an unknown option as a possible
    // file.
    if (matches != 1) {
        other = false;
        return nullptr;
    }
    return other ? nullptr : found;
}

}  // namespace

// Gives one entry per argument: its kind and the offset at which the value starts inside the word.
// Options are read first and the operands only collected, because an option anywhere may set
// `given`, which decides what the first operand is. Words that are neither a value nor an operand
// keep the default entry.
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
        // Each letter takes its values from where the previous one stopped. In `tar cfC a.tar dir
        // x`, with one value each for f and C, f takes word 1, C takes word 2, and the normal
        // reading starts at word 3. Letters without an entry take nothing.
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
        // A lone "-" is an operand, by custom the standard input. Once `ended` is set, words with
        // a dash are operands too, a second "--" included; a program that does not permute its
        // arguments sets it at its first operand.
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
        // Options that are whole words behind a single dash must be tried before the cluster
        // below, which would split them into letters.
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
                // A value after "=" serves an option with exactly one value. With any other number
                // the values are taken from the next words.
                if (equals >= 0 && option->values == 1)
                    kinds[i] = {option->kind, equals + 1};
                else
                    i = takeValues(*option, i);
            } else if (!other && equals >= 0) {
                kinds[i] = {Operand::path, equals + 1};  // an option it does not know: its value may be a file
            }
            continue;
        }
        // Letters are read up to the first that has an entry. If more characters follow, they are
        // its value: for "-Idir" the option is at k = 1 and the value starts at offset 2.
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
            // What follows a letter with an optional value belongs to that letter, so the rest of
            // the word must not be read as options.
            if (row.optionalLetters.find(letter.front().unicode()) != std::u16string_view::npos)
                break;
        }
    }
    // The first operand has a role of its own, such as a pattern or a script, unless an option
    // already gave that. If -e gives the pattern, `x -e p` makes x one of the remaining operands.
    // The first one is judged before the assignment test, so a script that looks like NAME=value
    // still counts as the script.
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

// ---- awk programs and sed scripts -----------------------------------------------------

namespace {

// A regex token carries no text. It marks the place, which is enough for regexMayFollow and makes
// valueOf give up on the expression.
struct AwkToken {
    enum class Kind : quint8 { name, number, string, regex, op, end };
    Kind kind = Kind::op;
    QString text;  // a string's value, an operator, a name
};

bool isNameStart(QChar c) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// awk's numbers are ASCII digits only: a digit of another script is neither a number's
// start nor a part of it, so reading it as one would never move past it.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNamePart(QChar c) {
    return isNameStart(c) || isDigit(c);
}

// Whether "/" after this token starts a regular expression rather than dividing.
bool regexMayFollow(const AwkToken* previous) {
    if (!previous || previous->kind == AwkToken::Kind::end)
        return true;
    switch (previous->kind) {
    case AwkToken::Kind::name:
        return previous->text == u"print" || previous->text == u"printf" || previous->text == u"return" ||
               previous->text == u"in";
    case AwkToken::Kind::number:
    case AwkToken::Kind::string:
    case AwkToken::Kind::regex:
        return false;
    case AwkToken::Kind::op:
        return previous->text != u")" && previous->text != u"]" && previous->text != u"$" &&
               previous->text != u"++" && previous->text != u"--";
    case AwkToken::Kind::end:
        return true;
    }
    return true;
}

// The program's tokens; newlines and ";" are ends, comments are dropped.
std::vector<AwkToken> awkTokens(QStringView text) {
    std::vector<AwkToken> tokens;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t' || c == u'\r') {
            ++i;
        } else if (c == u'\\' && i + 1 < size && text.at(i + 1) == u'\n') {
            i += 2;  // a continued line
        } else if (c == u'#') {
            while (i < size && text.at(i) != u'\n')
                ++i;
        } else if (c == u'\n' || c == u';') {
            tokens.push_back({AwkToken::Kind::end, QString(c)});
            ++i;
        } else if (c == u'"') {
            QString value;
            ++i;
            while (i < size && text.at(i) != u'"' && text.at(i) != u'\n') {
                QChar d = text.at(i);
                // The escaped character is taken before the loop tests for a closing quote, so \"
                // stays inside the string and adds a plain quote to its value.
                if (d == u'\\' && i + 1 < size) {
                    d = text.at(++i);
                    if (d == u'n')
                        d = u'\n';
                    else if (d == u't')
                        d = u'\t';
                }
                value += d;
                ++i;
            }
            ++i;
            tokens.push_back({AwkToken::Kind::string, value});
        } else if (c == u'/' && regexMayFollow(tokens.empty() ? nullptr : &tokens.back())) {
            ++i;
            // Inside a bracket expression "/" is an ordinary character, so /[/]/ is one token. A
            // backslash skips the character after it as well.
            bool bracket = false;
            while (i < size && text.at(i) != u'\n' && (bracket || text.at(i) != u'/')) {
                if (text.at(i) == u'\\')
                    ++i;
                else if (text.at(i) == u'[')
                    bracket = true;
                else if (text.at(i) == u']')
                    bracket = false;
                ++i;
            }
            ++i;
            tokens.push_back({AwkToken::Kind::regex, {}});
        } else if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < size && isNamePart(text.at(i)))
                ++i;
            tokens.push_back({AwkToken::Kind::name, text.sliced(start, i - start).toString()});
        } else if (isDigit(c) || (c == u'.' && i + 1 < size && isDigit(text.at(i + 1)))) {
            const qsizetype start = i;
            // Takes letters too, so that "1e5" and "0x1F" stay one token and do not leave a name
            // behind.
            while (i < size && (isNamePart(text.at(i)) || text.at(i) == u'.'))
                ++i;
            tokens.push_back({AwkToken::Kind::number, text.sliced(start, i - start).toString()});
        } else {
            static constexpr std::u16string_view twoCharacter[] = {u">>", u"|&", u"||", u"&&", u"==", u"!=",
                                                                   u"<=", u">=", u"++", u"--", u"+=", u"-=",
                                                                   u"*=", u"/=", u"%=", u"^="};
            // Pairs are tried before single characters. Otherwise ">>" would become two
            // redirections, and "==" would look like the assignment that awkEffects searches for.
            const QString two = text.sliced(i, std::min<qsizetype>(2, size - i)).toString();
            if (two.size() == 2 && std::any_of(std::begin(twoCharacter), std::end(twoCharacter),
                                               [&](std::u16string_view op) { return view(op) == two; })) {
                tokens.push_back({AwkToken::Kind::op, two});
                i += 2;
            } else {
                tokens.push_back({AwkToken::Kind::op, QString(c)});
                ++i;
            }
        }
    }
    return tokens;
}

bool isOp(const AwkToken& token, QStringView op) {
    return token.kind == AwkToken::Kind::op && token.text == op;
}

// How far an expression is looked for, so that the work stays in step with the program's
// length however its statements nest; a longer one is taken as unknown.
constexpr size_t kAwkExpressionTokens = 256;
// The largest size_t, so a plain `>= tokens.size()` test covers it as well. It must be ruled out
// before it is used as an index.
constexpr size_t kAwkUnknown = size_t(-1);

// Where the expression that starts at `from` ends: an end, or a closing bracket outside
// the brackets it opened; kAwkUnknown past the bound.
size_t awkExpressionEnd(const std::vector<AwkToken>& tokens, size_t from, bool stopAtRedirection) {
    int depth = 0;
    size_t i = from;
    for (; i < tokens.size(); ++i) {
        if (i - from >= kAwkExpressionTokens)
            return kAwkUnknown;
        const AwkToken& token = tokens[i];
        if (token.kind == AwkToken::Kind::end)
            break;
        if (token.kind != AwkToken::Kind::op)
            continue;
        if (token.text == u"(" || token.text == u"[" || token.text == u"{") {
            ++depth;
        } else if (token.text == u")" || token.text == u"]" || token.text == u"}") {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && stopAtRedirection &&
                   (token.text == u">" || token.text == u">>" || token.text == u"|" || token.text == u"|&")) {
            break;
        }
    }
    return i;
}

}  // namespace

// Works in two passes: the first learns which variables hold one fixed string, the second finds
// the places where awk runs a command or opens a file and works out their text with valueOf. The
// variables come first because a function may use one that is assigned further down.
std::vector<ScriptEffect> awkEffects(QStringView program) {
    using Kind = ScriptEffect::Kind;
    const std::vector<AwkToken> tokens = awkTokens(program);
    std::vector<ScriptEffect> effects;
    // Variables assigned one fixed string and nothing else.
    QHash<QString, std::optional<QString>> variables;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != AwkToken::Kind::name || tokens[i + 1].kind != AwkToken::Kind::op)
            continue;
        const QString& op = tokens[i + 1].text;
        // Any operator that ends in "=" and is not a comparison changes the variable. Those such
        // as "+=" make its value unknown.
        if (op != u"=" && !(op.size() == 2 && op.endsWith(u'=') && op != u"==" && op != u"!=" && op != u"<=" &&
                            op != u">="))
            continue;
        // The string must be the whole expression. In `c = "ls"` it ends at i + 3; in `c = "ls "
        // d` it runs further, and the variable is not fixed.
        const bool fixed = op == u"=" && i + 2 < tokens.size() && tokens[i + 2].kind == AwkToken::Kind::string &&
                           awkExpressionEnd(tokens, i + 2, true) == i + 3;
        const auto known = variables.constFind(tokens[i].text);
        // Assigning the same string again keeps it known. A different one stores none, and none
        // equals no string, so the variable stays unknown for good.
        if (fixed && (known == variables.constEnd() || *known == tokens[i + 2].text))
            variables.insert(tokens[i].text, tokens[i + 2].text);
        else
            variables.insert(tokens[i].text, std::nullopt);
    }
    // The value of the tokens [from, to) when they join fixed strings and known variables.
    const auto valueOf = [&](size_t from, size_t to) -> std::optional<QString> {
        // Drops brackets around the whole expression. In `("a") "b" ("c")` the outer two do not
        // belong together, but the brackets left inside make the loop below return none, so no
        // wrong text comes out.
        while (from < to && isOp(tokens[from], u"(") && isOp(tokens[to - 1], u")")) {
            ++from;
            --to;
        }
        if (from >= to)
            return std::nullopt;
        QString value;
        for (size_t i = from; i < to; ++i) {
            // awk joins values that stand side by side, so with f = "x" the tokens `"rm " f` give
            // "rm x". Any other token, a number or operator included, makes the whole value
            // unknown.
            if (tokens[i].kind == AwkToken::Kind::string) {
                value += tokens[i].text;
            } else if (tokens[i].kind == AwkToken::Kind::name && variables.value(tokens[i].text)) {
                value += *variables.value(tokens[i].text);
            } else {
                return std::nullopt;
            }
        }
        return value;
    };
    // Records the command with its text, or as `built` when the text is not settled, so that no
    // command is dropped. The bound is tested first because valueOf would use `to` as an index.
    const auto command = [&](Kind kind, size_t from, size_t to, std::optional<QString> printed = std::nullopt) {
        if (const std::optional<QString> text = to == kAwkUnknown ? std::nullopt : valueOf(from, to))
            effects.push_back({kind, *text, printed});
        else
            effects.push_back({Kind::built, {}, {}});
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const AwkToken& token = tokens[i];
        if (token.kind != AwkToken::Kind::name)
            continue;
        if (token.text == u"system" && i + 1 < tokens.size() && isOp(tokens[i + 1], u"(")) {
            const size_t end = awkExpressionEnd(tokens, i + 2, false);
            command(Kind::command, i + 2, end);
        } else if (token.text == u"print" || token.text == u"printf") {
            // Its redirection: > FILE, >> FILE, | COMMAND (|& for gawk's coprocess).
            const size_t printedEnd = awkExpressionEnd(tokens, i + 1, true);
            // kAwkUnknown is larger than any token count, so this test also keeps it from being
            // used as an index.
            if (printedEnd >= tokens.size() || tokens[printedEnd].kind != AwkToken::Kind::op)
                continue;  // printed to the standard output, or past the bound
            const QString& op = tokens[printedEnd].text;
            const size_t targetEnd = awkExpressionEnd(tokens, printedEnd + 1, false);
            if (targetEnd == kAwkUnknown) {
                // A target past the bound is still reported when it is a command; an unknown file
                // name adds nothing.
                if (op == u"|" || op == u"|&")
                    effects.push_back({Kind::built, {}, {}});
            } else if (op == u">" || op == u">>") {
                if (const std::optional<QString> file = valueOf(printedEnd + 1, targetEnd))
                    effects.push_back({Kind::path, *file, {}});
            } else if (op == u"|" || op == u"|&") {
                // The printed text matters because the command may read it as code: `print "ls" |
                // "sh"` records "sh" with "ls" as its input. printf formats its arguments and a
                // bare print writes the current record, so for both the printed text is none.
                command(Kind::piped, printedEnd + 1, targetEnd,
                        token.text == u"print" ? valueOf(i + 1, printedEnd) : std::nullopt);
            }
        } else if (token.text == u"getline") {
            // COMMAND | getline runs a command; getline < FILE reads a file.
            if (i >= 1 && (isOp(tokens[i - 1], u"|") || isOp(tokens[i - 1], u"|&"))) {
                // Walks back from the "|" to the command's start: to the matching "(" when a
                // bracket closes there, else one token. If the bound cuts the walk short, an
                // unmatched bracket remains among the tokens and the command is recorded as
                // `built`.
                size_t from = i - 1;
                if (from >= 1 && isOp(tokens[from - 1], u")")) {
                    int depth = 0;
                    while (from >= 1 && i - from < kAwkExpressionTokens) {
                        --from;
                        if (isOp(tokens[from], u")"))
                            ++depth;
                        else if (isOp(tokens[from], u"(") && --depth == 0)
                            break;
                    }
                } else if (from >= 1) {
                    --from;
                }
                command(Kind::command, from, i - 1);
            }
            // Steps over the variable in `getline line < "file"`. The test on next + 1 keeps the
            // range given to valueOf, which is a single token, inside the list.
            size_t next = i + 1;
            if (next < tokens.size() && tokens[next].kind == AwkToken::Kind::name)
                ++next;
            if (next + 1 < tokens.size() && isOp(tokens[next], u"<")) {
                if (const std::optional<QString> file = valueOf(next + 1, next + 2))
                    effects.push_back({Kind::path, *file, {}});
            }
        }
    }
    return effects;
}

namespace {

// A sed command's argument that runs to the end of its line.
QString sedRestOfLine(QStringView script, qsizetype& i) {
    // A file name or command of sed runs to the line feed, with ";" and "}" as part of it: `w
    // out;p` names the file "out;p". The line feed is left for the caller's loop.
    while (i < script.size() && (script.at(i) == u' ' || script.at(i) == u'\t'))
        ++i;
    const qsizetype start = i;
    while (i < script.size() && script.at(i) != u'\n')
        ++i;
    return script.sliced(start, i - start).toString();
}

// One part of an s or y command up to the unescaped delimiter; false at the script's end.
bool sedPart(QStringView script, qsizetype& i, QChar delimiter, QString& part) {
    while (i < script.size()) {
        const QChar c = script.at(i);
        if (c == delimiter) {
            ++i;
            return true;
        }
        // An escaped delimiter gives the delimiter alone, while other escapes keep their
        // backslash. sedEffects relies on that backslash to see that a replacement is not plain
        // text.
        if (c == u'\\' && i + 1 < script.size()) {
            const QChar next = script.at(i + 1);
            if (next == delimiter)
                part += next;
            else
                (part += c) += next;
            i += 2;
            continue;
        }
        part += c;
        ++i;
    }
    return false;
}

// An address: a line number (first~step), $, /regex/ or \cregexc with I and M after it.
bool sedAddress(QStringView script, qsizetype& i) {
    // On false, `i` has either not moved, because no address starts here, or has reached the end
    // in an unclosed expression. sedEffects can therefore carry on in both cases: the first reads
    // a command, the second finds nothing left.
    if (i >= script.size())
        return false;
    const QChar c = script.at(i);
    // "+" and "~" begin the second address of forms such as `2,+3` and `2,~4`.
    if (c.isDigit() || c == u'+' || c == u'~') {
        ++i;
        while (i < script.size() && (script.at(i).isDigit() || script.at(i) == u'~'))
            ++i;
        return true;
    }
    if (c == u'$') {
        ++i;
        return true;
    }
    if (c == u'/' || (c == u'\\' && i + 1 < script.size())) {
        const QChar delimiter = c == u'/' ? c : script.at(i + 1);
        i += c == u'/' ? 1 : 2;
        QString ignored;
        if (!sedPart(script, i, delimiter, ignored))
            return false;
        while (i < script.size() && (script.at(i) == u'I' || script.at(i) == u'M'))
            ++i;
        return true;
    }
    return false;
}

// Knows only these spellings. An expression that matches the whole line in another way makes the
// command count as built, not as fixed.
bool replacesWholeLine(const QString& regex) {
    return regex == u".*" || regex == u"^.*" || regex == u".*$" || regex == u"^.*$";
}

}  // namespace

// Reads the script command by command, because a letter means a command only at a command's place:
// the "w" in `s/w/x/` opens no file. Each case must consume exactly its own arguments, or the text
// after them is misread. Where the script cannot be followed, reading stops and the effects found
// so far are returned.
std::vector<ScriptEffect> sedEffects(QStringView script) {
    using Kind = ScriptEffect::Kind;
    std::vector<ScriptEffect> effects;
    const qsizetype size = script.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = script.at(i);
        // A closing brace is skipped like a separator, and "{" below needs no handling either: the
        // commands of a block are read by the same loop, and nesting is not tracked.
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u';' || c == u'}') {
            ++i;
            continue;
        }
        if (c == u'#') {
            sedRestOfLine(script, i);
            continue;
        }
        if (sedAddress(script, i)) {
            while (i < size && (script.at(i) == u' ' || script.at(i) == u'\t'))
                ++i;
            if (i < size && script.at(i) == u',') {
                ++i;
                if (!sedAddress(script, i))
                    return effects;
            }
        }
        while (i < size && (script.at(i) == u' ' || script.at(i) == u'\t' || script.at(i) == u'!'))
            ++i;
        if (i >= size)
            break;
        const QChar command = script.at(i++);
        switch (command.unicode()) {
        case u'{':
        case u'=': case u'd': case u'D': case u'g': case u'G': case u'h': case u'H': case u'n': case u'N':
        case u'p': case u'P': case u'x': case u'z': case u'F':
            break;
        case u'l': case u'L': case u'q': case u'Q':
            while (i < size && (script.at(i) == u' ' || script.at(i).isDigit()))
                ++i;
            break;
        // Labels are skipped so that their letters are not read as commands.
        case u':': case u'b': case u't': case u'T': case u'v':
            while (i < size && script.at(i) != u'\n' && script.at(i) != u';')
                ++i;
            break;
        case u'a': case u'i': case u'c':
            // Text to the end of the line, and on while lines end in a backslash.
            while (i < size && script.at(i) != u'\n') {
                // Skips the escaped character, a line feed included. In "a\" followed by a line "w
                // x", the second line is text to append and must not be reported as a file.
                if (script.at(i) == u'\\' && i + 1 < size)
                    ++i;
                ++i;
            }
            break;
        case u'r': case u'R': case u'w': case u'W':
            effects.push_back({Kind::path, sedRestOfLine(script, i), {}});
            break;
        case u'e': {
            const QString line = sedRestOfLine(script, i).trimmed();
            if (line.isEmpty())
                effects.push_back({Kind::built, {}, {}});  // runs the line it holds
            else
                effects.push_back({Kind::command, line, {}});
            break;
        }
        case u's': case u'y': {
            // sed accepts neither a line feed nor a backslash as the delimiter.
            if (i >= size || script.at(i) == u'\n' || script.at(i) == u'\\')
                return effects;
            const QChar delimiter = script.at(i++);
            QString regex;
            QString replacement;
            if (!sedPart(script, i, delimiter, regex) || !sedPart(script, i, delimiter, replacement))
                return effects;
            // y takes no flags, so nothing after it can run a command or write a file.
            if (command == u'y')
                break;
            bool runs = false;
            // Flags may come in any order, but "w" takes the rest of the line as its file:
            // `s/a/b/ew f` runs and writes, while in `s/a/b/we` the "e" is the file's name.
            while (i < size) {
                const QChar flag = script.at(i);
                if (flag == u'e') {
                    runs = true;
                    ++i;
                } else if (flag == u'w') {
                    ++i;
                    effects.push_back({Kind::path, sedRestOfLine(script, i), {}});
                } else if (flag == u'g' || flag == u'p' || flag == u'i' || flag == u'I' || flag == u'm' ||
                           flag == u'M' || flag.isDigit()) {
                    ++i;
                } else {
                    break;
                }
            }
            // The line after the substitution runs as a command: known when it replaces
            // the whole line with fixed text.
            if (runs) {
                const bool fixed = replacesWholeLine(regex) && !replacement.contains(u'&') &&
                                   !replacement.contains(u'\\');
                if (fixed)
                    effects.push_back({Kind::command, replacement, {}});
                else
                    effects.push_back({Kind::built, {}, {}});
            }
            break;
        }
        default:
            return effects;  // sed refuses the script
        }
    }
    return effects;
}

// An exact name counts whatever its ending; the endings in kSecretTemplates excuse only names
// found through a prefix. Upper and lower case are told apart.
bool isSecretProne(QStringView part) {
    return isOneOf(part, kSecretNames) || (startsWithAny(part, kSecretPrefixes) && !endsWithAny(part, kSecretTemplates));
}

// Returns how many leading parts reach to the end of the first secret-prone one, so the caller can
// cut the path there, or 0 when there is none. Each place is tested as a single name before the
// runs of several parts.
qsizetype secretPartCount(const QStringList& parts) {
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isSecretProne(parts.at(i)))
            return i + 1;
        for (const auto& run : kSecretRuns) {
            // Shorter runs are filled up with empty entries. For the run a, b, empty and the parts
            // x, a, b, c, the match at i = 1 stops with k = 2 at the empty entry, and 3 is
            // returned. Requiring k > 1 keeps a run without entries from matching everywhere.
            qsizetype k = 0;
            while (k < qsizetype(run.size()) && !run[size_t(k)].empty() && i + k < parts.size() &&
                   parts.at(i + k) == view(run[size_t(k)]))
                ++k;
            // The full-length test comes first, since run[k] would then lie past the end.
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
    // Runs one step past the last character so that a final word without a separator is stored
    // too.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i == lower.size() || lower.at(i).isSpace() || lower.at(i) == u';') {
            if (i > start)
                tokens.append(lower.sliced(start, i - start));
            start = i + 1;
        }
    }
    SqlTokens summary;
    for (qsizetype i = 0; i < tokens.size() && !summary.destroys; ++i) {
        // "DROP TABLE t;" becomes drop, table, t, and the first two together count. A "drop" at
        // the very end is not decided here; `last` hands it to SqlStream.
        summary.destroys = tokens.at(i) == u"truncate" ||
                           (tokens.at(i) == u"drop" && i + 1 < tokens.size() && isOneOf(tokens.at(i + 1), kDroppedObjects));
    }
    if (!tokens.isEmpty()) {
        summary.first = tokens.front();
        summary.last = tokens.back();
    }
    return summary;
}

// Joins pieces of SQL that arrive one after another: "drop" sets afterDrop, and a next piece
// starting with "table" then counts if kDroppedObjects holds that word. afterDrop must be used
// before it is overwritten. A piece without words leaves the state alone, and `destroys` is never
// cleared here.
void SqlStream::read(const SqlTokens& tokens) {
    if (tokens.first.isEmpty())
        return;
    destroys = destroys || tokens.destroys || (afterDrop && isOneOf(tokens.first, kDroppedObjects));
    afterDrop = tokens.last == u"drop";
}

}  // namespace quillmoor::approval_flag_words
