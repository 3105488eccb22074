// FlagFinder's memory of what a call sets for the commands after it: variables, aliases,
// the option that expands them, traps, the files and descriptors it writes or opens, git
// configuration and the folder.

#include <algorithm>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

using namespace approval_flag_words;

namespace {

// Options of `read` and `mapfile` that take a value; `read -a NAME` names an array.
constexpr std::u16string_view kReadOptionsWithValue = u"dinNptu";
constexpr std::u16string_view kMapfileOptionsWithValue = u"dnOsuCc";

}  // namespace

qsizetype FlagFinder::nextLineFeed(const ShellText& text, qsizetype from) {
    const bool known = m_lineText == &text && from >= m_lineFrom && (m_lineFeed < 0 || from <= m_lineFeed);
    if (!known) {
        m_lineText = &text;
        m_lineFrom = from;
        m_lineFeed = text.string().indexOf(u'\n', from);
    }
    return m_lineFeed < 0 ? text.size() : m_lineFeed;
}

// bash reads a whole line before it runs any of it, so an alias, and the option that
// lets aliases expand, count only from the next line on.
bool FlagFinder::aliasUsable(const Alias& alias, const ShellText& text, qsizetype position) const {
    return alias.text != &text || position > alias.usableAfter;
}

// A variable set to a value the text does not pin down: the one named, or all of them
// when the name itself is built at run time.
void FlagFinder::forgetVariables(bool all, const QString& name) {
    if (all || m_unpinned)
        m_variables.clear();
    else
        m_variables.remove(name);
}

// Remembers what a call sets for the commands after it.
void FlagFinder::note(Words words, const ShellSegment& segment, const Call& call, Scope& scope, bool certain,
                      bool rewritten) {
    const std::optional<ShellRange> range = segment.range();
    if (!range)
        return;
    const ShellText& text = *call.text;
    noteWritten(words, segment, call, scope);
    noteDescriptors(segment, call, certain, scope);
    // ${NAME:=word} and ${NAME=word} set NAME wherever they are expanded (in the words,
    // the redirections, here-strings and here-documents), and so does arithmetic:
    // ((NAME=1)), $((NAME+=2)), $((NAME++)).
    const auto forgetAssigned = [this](QStringView source) {
        for (qsizetype at = source.indexOf(u"${"); at >= 0; at = source.indexOf(u"${", at + 2)) {
            qsizetype end = at + 2;
            while (end < source.size() && isNameCharacter(source.at(end)))
                ++end;
            qsizetype operation = end;
            if (operation < source.size() && source.at(operation) == u':')
                ++operation;
            if (end > at + 2 && operation < source.size() && source.at(operation) == u'=')
                forgetVariables(false, source.sliced(at + 2, end - at - 2).toString());
        }
        for (qsizetype at = source.indexOf(u"(("); at >= 0; at = source.indexOf(u"((", at)) {
            const qsizetype close = source.indexOf(u"))", at + 2);
            const qsizetype stop = close < 0 ? source.size() : close;
            for (qsizetype i = at + 2; i < stop;) {
                if (!isNameCharacter(source.at(i)) || isAsciiDigit(source.at(i))) {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < stop && isNameCharacter(source.at(end)))
                    ++end;
                qsizetype next = end;
                while (next < stop && source.at(next) == u' ')
                    ++next;
                const QStringView after = source.sliced(next, stop - next);
                qsizetype op = 0;
                while (op < after.size() && op < 2 && QStringView(u"+-*/%&|^<>").contains(after.at(op)))
                    ++op;
                // NAME= and NAME op= assign; NAME<= and NAME>= compare.
                const bool compares = op == 1 && (after.at(0) == u'<' || after.at(0) == u'>');
                const bool assigns = (op < after.size() && after.at(op) == u'=' && !compares &&
                                      (op + 1 >= after.size() || after.at(op + 1) != u'=')) ||
                                     after.startsWith(u"++") || after.startsWith(u"--") ||
                                     (i >= at + 4 && (source.sliced(i - 2, 2) == u"++" || source.sliced(i - 2, 2) == u"--"));
                if (assigns)
                    forgetVariables(false, source.sliced(i, end - i).toString());
                i = end;
            }
            at = stop;
        }
    };
    forgetAssigned(text.slice(*range));
    for (const ShellInput& input : segment.inputs) {
        if (input.kind == ShellInput::Kind::hereString || input.kind == ShellInput::Kind::hereDocument)
            forgetAssigned(text.slice(input.range));
    }
    // coproc NAME { ...; } sets NAME (and coproc alone COPROC) to its descriptors.
    if (!segment.words.isEmpty() && segment.words.front().text == u"coproc") {
        const bool named = segment.words.size() > 2 && isOneOf(segment.words.at(2).text, kCompoundStarts);
        forgetVariables(false, named ? segment.words.at(1).text : QStringLiteral("COPROC"));
    }
    // NAME=value pins NAME down only when it surely runs, in this shell, with a fixed
    // value; NAME+=value, NAME[i]=value and NAME=(...) leave it unknown.
    const auto setVariable = [&](const ShellWord& word) {
        const qsizetype equals = word.text.indexOf(u'=');
        QString name = word.text.first(equals);
        const bool whole = !name.endsWith(u'+') && !name.contains(u'[');
        name = name.first(std::min(name.indexOf(u'[') < 0 ? name.size() : name.indexOf(u'['),
                                   name.endsWith(u'+') ? name.size() - 1 : name.size()));
        const QStringView source = text.slice(word.range);
        const qsizetype sourceEquals = source.indexOf(u'=');
        if (certain && whole && !m_unpinned && word.substitutions.isEmpty() && sourceEquals >= 0 &&
            text.unit(word.range.end) != u'(' && !shell_expansion::hasExpansion(source.sliced(sourceEquals + 1)) &&
            (m_variables.contains(name) || m_variables.size() < kMaximumRemembered))
            m_variables.insert(name, {caseAttributed(name, word.text.sliced(equals + 1))});
        else
            forgetVariables(false, name);
    };
    // One argument that names a variable a builtin sets; a name built at run time
    // ("$n", c$x) may be any variable.
    const auto forgetName = [&](QStringView named) {
        qsizetype length = 0;
        while (length < named.size() && isNameCharacter(named.at(length)))
            ++length;
        const bool literal = length > 0 && !isAsciiDigit(named.at(0)) &&
                             (length == named.size() || QStringView(u"=[+-*/%&|^<>").contains(named.at(length)));
        forgetVariables(!literal, literal ? named.first(length).toString() : QString());
    };
    if (words.empty()) {
        // for NAME in ...: the loop sets NAME to values the text does not pin down.
        if (segment.words.size() >= 2 && (segment.words.front().text == u"for" || segment.words.front().text == u"select"))
            forgetName(segment.words.at(1).text);
        return;
    }
    if (std::all_of(words.begin(), words.end(), [](const ShellWord& word) { return isAssignment(word.text); })) {
        // x=$c with c known: its rewrite set x already.
        if (rewritten)
            return;
        for (const ShellWord& word : words)
            setVariable(word);
        return;
    }
    // The program a call runs, past its own assignments (IFS= read NAME) and the wrappers
    // before it (builtin, command, time).
    const Program found = program(words);
    if (found.rest.empty())
        return;
    const QString& first = found.rest.front().text;
    const Words args = found.rest.subspan(1);
    const auto isOption = [](const QString& word) {
        return (word.startsWith(u'-') || word.startsWith(u'+')) && word.size() > 1;
    };
    if (isOneOf(first, kDeclarers)) {
        // declare -n makes a name refer to another variable: from then on any assignment
        // may set any variable. -l and -u make every value the name gets lower or upper
        // case; other options (-i, -a) change what a value becomes.
        QString letters;
        QChar caseLetter;
        bool caseOff = false;
        for (const ShellWord& word : args) {
            if (!isOption(word.text))
                continue;
            letters += word.text.sliced(1);
            for (const QChar letter : word.text.sliced(1)) {
                if (letter == u'l' || letter == u'u') {
                    caseLetter = word.text.startsWith(u'-') ? letter : QChar();
                    caseOff = word.text.startsWith(u'+');
                }
            }
        }
        const bool plain = std::all_of(letters.begin(), letters.end(), [](QChar letter) {
            return QStringView(u"luxgr").contains(letter);
        });
        for (const ShellWord& word : args) {
            if (isOption(word.text) || word.text == u"--")
                continue;
            const qsizetype nameEnd = word.text.indexOf(u'=');
            const QString name = nameEnd < 0 ? word.text : word.text.first(nameEnd);
            if (!caseLetter.isNull())
                m_caseAttributes.insert(name, caseLetter);
            else if (caseOff)
                m_caseAttributes.remove(name);
            if (plain && isAssignment(word.text))
                setVariable(word);
            else
                forgetName(word.text);
        }
        if (std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
                return isShortOptionWith(word.text, u'n') && word.text.startsWith(u'-');
            }))
            m_unpinned = true;
        return;
    }
    if (first == u"unset") {
        for (const ShellWord& word : args) {
            if (!isOption(word.text))
                forgetName(word.text);
        }
        return;
    }
    if (isOneOf(first, kVariableSetters)) {
        for (std::u16string_view implied : kImpliedVariables)
            forgetVariables(false, toQString(implied));
        const bool read = first == u"read";
        const bool mapfile = first == u"mapfile" || first == u"readarray";
        std::u16string_view withValue = read ? kReadOptionsWithValue : mapfile ? kMapfileOptionsWithValue : u"";
        QList<const ShellWord*> operands;
        for (size_t i = 0; i < args.size(); ++i) {
            const QString& word = args[i].text;
            if (word == u"--" || !isOption(word) || first == u"let") {
                if (word != u"--")
                    operands.append(&args[i]);
                continue;
            }
            // An option cluster: the letter that takes a value takes the rest or the
            // next word; -a (read) and -v (printf) name the variable they set.
            for (qsizetype k = 1; k < word.size(); ++k) {
                const QChar letter = word.at(k);
                const bool names = (read && letter == u'a') || (first == u"printf" && letter == u'v');
                if (!names && withValue.find(letter.unicode()) == std::u16string_view::npos)
                    continue;
                const QStringView value = k + 1 < word.size() ? QStringView(word).sliced(k + 1)
                                          : i + 1 < args.size() ? QStringView(args[++i].text)
                                                                : QStringView();
                if (names)
                    forgetName(value);
                break;
            }
        }
        if (first == u"getopts") {
            if (operands.size() >= 2)
                forgetName(operands.at(1)->text);
        } else if (first != u"printf") {
            for (const ShellWord* operand : operands)
                forgetName(operand->text);
        }
        return;
    }
    if (isOneOf(first, kInputRunners)) {
        // Code run in this shell may set anything.
        m_variables.clear();
    }
    if (first == u"trap") {
        // A trap's body may run between any two commands and set anything; one that runs
        // only as the shell exits sets nothing for the commands after it.
        size_t i = !args.empty() && args.front().text == u"--" ? 1 : 0;
        if (args.size() > i + 1 && !args[i].text.startsWith(u'-')) {
            for (const ShellWord& signal : args.subspan(i + 1)) {
                if (!isOneOf(signal.text.toUpper(), kExitSignals)) {
                    m_unpinned = true;
                    m_variables.clear();
                    break;
                }
            }
        }
        return;
    }
    if (first == u"alias") {
        const qsizetype lineEnd = nextLineFeed(text, range->end);
        for (const ShellWord& word : args) {
            const qsizetype equals = word.text.indexOf(u'=');
            if (equals > 0 && (m_aliases.contains(word.text.first(equals)) || m_aliases.size() < kMaximumRemembered))
                m_aliases.insert(word.text.first(equals), {word.text.sliced(equals + 1), &text, lineEnd});
        }
        return;
    }
    if (first == u"shopt" && std::any_of(args.begin(), args.end(), [](const ShellWord& w) { return w.text == u"-s"; }) &&
        std::any_of(args.begin(), args.end(), [](const ShellWord& w) { return w.text == u"expand_aliases"; })) {
        if (!m_expandAliases)
            m_expandAliases = Alias{{}, &text, nextLineFeed(text, range->end)};
        return;
    }
    const QString name = programName(first);
    if (rewritten)
        return;
    if (first == u"set" || first == u"shift") {
        notePositional(first == u"set", args, text, certain);
        return;
    }
    if (name == u"cd" || name == u"pushd" || name == u"popd") {
        // In a pipeline or in the background the shell that changes folder is another.
        const ShellPlace place = call.command->places.value(call.pipeline);
        const bool thisShell = !place.background && call.command->pipelines.value(call.pipeline).size() == 1;
        std::optional<std::optional<QString>> cdPath;
        for (const ShellWord& word : words.first(size_t(found.rest.data() - words.data()))) {
            if (word.text.startsWith(u"CDPATH=")) {
                const QStringView source = text.slice(word.range);
                cdPath = shell_expansion::hasExpansion(source.sliced(source.indexOf(u'=') + 1))
                             ? std::optional<QString>()
                             : std::optional(word.text.sliced(7));
            }
        }
        noteFolderChange(name == u"popd" ? Words() : args, text, call.range, thisShell, name == u"popd", cdPath);
        return;
    }
    if (name == u"git")
        noteGitConfig(args);
}

// A value as a variable with -l or -u gets it.
QString FlagFinder::caseAttributed(const QString& name, const QString& value) const {
    const auto attribute = m_caseAttributes.constFind(name);
    if (attribute == m_caseAttributes.constEnd())
        return value;
    return *attribute == u'l' ? value.toLower() : value.toUpper();
}

// set -- a b, set a b and shift N: the positional parameters after them.
void FlagFinder::notePositional(bool set, Words args, const ShellText& text, bool certain) {
    const QString key = QStringLiteral("@");
    if (!set) {
        bool ok = args.empty();
        const qsizetype count = args.empty() ? 1 : args.front().text.toLongLong(&ok);
        const auto found = m_variables.find(key);
        if (found == m_variables.end() || !ok || count < 0 || args.size() > 1 || !certain)
            forgetVariables(false, key);
        else
            found->remove(0, std::min(count, found->size()));
        return;
    }
    size_t i = 0;
    bool operands = false;
    for (; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (word == u"--" || word == u"-") {
            ++i;
            operands = true;
            break;
        }
        if ((word.startsWith(u'-') || word.startsWith(u'+')) && word.size() > 1) {
            if (isOneOf(word, kShellOptionsWithName))
                ++i;
            continue;
        }
        operands = true;
        break;
    }
    if (!operands)
        return;
    QStringList values;
    for (const ShellWord& word : args.subspan(std::min(i, args.size()))) {
        if (!word.substitutions.isEmpty() || shell_expansion::hasExpansion(text.slice(word.range))) {
            forgetVariables(false, key);
            return;
        }
        values.append(word.text);
    }
    if (certain && !m_unpinned)
        m_variables.insert(key, values);
    else
        forgetVariables(false, key);
}

namespace {

// The work of looking at one pipeline for the end of a function's body.
constexpr qsizetype kFunctionLookWork = 16;

bool functionUsesPositional(QStringView body) {
    for (qsizetype at = body.indexOf(u'$'); at >= 0 && at + 1 < body.size(); at = body.indexOf(u'$', at + 1)) {
        QChar next = body.at(at + 1);
        if (next == u'{' && at + 2 < body.size())
            next = body.at(at + 2);
        if (next == u'@' || next == u'*' || next == u'#' || (next >= u'1' && next <= u'9'))
            return true;
    }
    return false;
}

}  // namespace

std::optional<FlagFinder::FunctionDefinition> FlagFinder::functionAt(const ShellCommand& command, qsizetype at,
                                                                      const ShellText& text) {
    const QList<ShellSegment>& pipeline = command.pipelines.at(at);
    if (pipeline.size() != 1)
        return std::nullopt;
    const QList<ShellWord>& words = pipeline.front().words;
    const auto plain = [](const ShellWord& word) { return word.range.end - word.range.start == word.text.size(); };
    FunctionDefinition definition;
    qsizetype first = at + 1;
    qsizetype word = 0;
    if (words.size() == 1 && plain(words.front()) && !isOneOf(words.front().text, kCommandPrefixWords)) {
        // NAME (): the parentheses stand right after the name.
        qsizetype i = words.front().range.end;
        while (isLineBlank(text.unit(i)))
            ++i;
        if (text.unit(i) != u'(')
            return std::nullopt;
        ++i;
        while (isLineBlank(text.unit(i)))
            ++i;
        if (text.unit(i) != u')')
            return std::nullopt;
        definition.name = words.front().text;
    } else if (words.size() >= 2 && plain(words.front()) && words.front().text == u"function") {
        definition.name = words.at(1).text;
        if (words.size() >= 3) {
            first = at;
            word = 2;
        }
    } else {
        return std::nullopt;
    }
    if (first >= command.pipelines.size() || command.pipelines.at(first).front().words.size() <= word)
        return std::nullopt;
    definition.body.start = command.pipelines.at(first).front().words.at(word).range.start;
    int open = 0;
    for (qsizetype p = first; p < command.pipelines.size(); ++p) {
        if (!spend(kFunctionLookWork, definition.body))
            return std::nullopt;
        const QList<ShellSegment>& segments = command.pipelines.at(p);
        for (qsizetype k = 0; k < segments.size(); ++k) {
            if (p == first && k == 0 && word > 0) {
                ShellSegment rest;
                rest.words = segments.at(k).words.sliced(word);
                open = compoundDepth(rest, open);
            } else {
                open = compoundDepth(segments.at(k), open);
            }
        }
        if (open == 0) {
            definition.body.end = definition.body.start;
            for (const ShellSegment& segment : segments) {
                if (const std::optional<ShellRange> range = segment.range())
                    definition.body.end = std::max(definition.body.end, range->end);
            }
            definition.last = p;
            return definition;
        }
    }
    return std::nullopt;
}

bool FlagFinder::callFunction(Words words, const Call& call, int depth, Scope& scope) {
    if (m_functions.isEmpty() || words.empty())
        return false;
    const ShellWord& word = words.front();
    const auto body = m_functions.constFind(word.text);
    if (body == m_functions.constEnd() || m_calling.contains(word.text))
        return false;
    // A body that reads no positional parameters and no input was checked where it
    // was defined.
    // A function called from a function that reads a pipe reads it too.
    const bool fed = !call.earlier.empty() || !call.segment->inputs.isEmpty() ||
                     m_shell.descriptors.value(0).kind != Code::Kind::none;
    if (!fed && !functionUsesPositional(*body))
        return false;
    // Setting the parameters copies the variables: work like any other.
    if (!spend(m_variables.size() + qsizetype(words.size()), call.range))
        return false;
    const QString key = QStringLiteral("@");
    const std::optional<QStringList> positional =
        m_variables.contains(key) ? std::optional(m_variables.value(key)) : std::nullopt;
    // Words the text does not tell leave the parameters unknown for this call.
    QStringList values;
    bool known = true;
    for (const ShellWord& argument : words.subspan(1)) {
        known = known && argument.substitutions.isEmpty() &&
                !shell_expansion::hasExpansion(call.text->slice(argument.range));
        values.append(argument.text);
    }
    std::optional<Code> handed;
    if (fed) {
        const Code input = inputOf(call, scope, 0);
        if (input.kind != Code::Kind::none) {
            handed = m_shell.descriptors.value(0);
            m_shell.descriptors.insert(0, input);
        }
    }
    const QString name = word.text;
    const QString source = *body;
    if (known)
        m_variables.insert(key, values);
    else
        m_variables.remove(key);
    m_calling.insert(name);
    checkInThisShell(source, call.range, depth, false);
    m_calling.remove(name);
    if (positional)
        m_variables.insert(key, *positional);
    else
        m_variables.remove(key);
    if (handed)
        m_shell.descriptors.insert(0, *handed);
    return true;
}

void FlagFinder::finishArray(const Array& array) {
    if (array.known && array.certain && !m_unpinned &&
        (m_variables.contains(array.name) || m_variables.size() < kMaximumRemembered))
        m_variables.insert(array.name, array.items);
    else
        forgetVariables(false, array.name);
}

}  // namespace quillmoor
