#include "core/approvals/approval_flag_rules.h"

#include <algorithm>
#include <vector>

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {
namespace {

using namespace approval_flag_words;

// The fact a long option gives, by the table of the program that reads it and the
// option the word names there.
struct LongOptionFact {
    Table known;
    std::u16string_view option;
    quint64 fact;
};

constexpr LongOptionFact kLongOptionFacts[] = {
    {kRmLongOptions, u"--recursive", recursiveOption},
    {kGitPushLongOptions, u"--force", pushForce},
    {kGitPushLongOptions, u"--force-with-lease", pushForceWithLease},
    {kGitPushLongOptions, u"--delete", pushDelete},
    {kGitPushLongOptions, u"--mirror", pushMirror},
    {kGitPushLongOptions, u"--prune", pushPrune},
    {kGitBranchLongOptions, u"--force", branchForce},
    {kGitBranchLongOptions, u"--delete", branchDelete},
    {kGitResetLongOptions, u"--hard", resetHard},
    {kGitCleanLongOptions, u"--force", cleanForce},
};

quint64 longOptionFacts(const QString& word) {
    quint64 facts = 0;
    if (!word.startsWith(u"--") || word.size() < 3)
        return facts;
    for (const LongOptionFact& row : kLongOptionFacts) {
        if (longOptionNamed(word, row.known) == view(row.option))
            facts |= row.fact;
    }
    return facts;
}

quint64 publishingMask(const QString& program) {
    quint64 mask = 0;
    for (size_t row = 0; row < std::size(kPublishing); ++row) {
        if (program == view(kPublishing[row].program))
            mask |= quint64(1) << (firstPublishingRow + row);
    }
    return mask;
}

}  // namespace

const SqlTokens& FlagFinder::Scope::sqlTokensOf(const ShellWord& word) {
    auto [found, added] = sql.try_emplace(&word);
    if (added)
        found->second = sqlTokens(word.text);
    return found->second;
}

FlagFinder::Tails::Tails(Words words, bool bounded, const ShellText& text)
    : words(words), text(text), ends(words.size() + 1), facts(words.size() + 1, 0),
      commandFlag(words.size() + 1), firstOperand(words.size() + 1) {
    const size_t n = words.size();
    const Lookup& tables = lookup();
    ends[n] = n;
    commandFlag[n] = n;
    firstOperand[n] = n;
    size_t nextPlain = n;  // the next word that is not an option
    for (size_t i = n; i-- > 0;) {
        const QString& word = words[i].text;
        const bool plain = !word.startsWith(u'-');
        if (bounded && isOneOf(word, kFindCommandEnds)) {
            ends[i] = i;
            facts[i] = 0;
            commandFlag[i] = i;
            firstOperand[i] = i;
            nextPlain = i;
            continue;
        }
        ends[i] = ends[i + 1];
        quint64 f = 0;
        if (isShortOptionWith(word, u'r') || isShortOptionWith(word, u'R'))
            f |= recursiveOption;
        f |= longOptionFacts(word);
        if (word == u"-delete")
            f |= deleteOption;
        if (word.startsWith(u"of=/dev/"))
            f |= deviceOutput;
        if (tables.databaseResets.contains(word) ||
            (word == view(kMigrationReset[0]) && i + 1 < ends[i] && words[i + 1].text == view(kMigrationReset[1])))
            f |= databaseReset;
        if (word != u"-")
            f |= notDash;
        if (isShortOptionWith(word, u'f'))
            f |= shortF;
        if (isShortOptionWith(word, u'D'))
            f |= shortUpperD;
        if (isShortOptionWith(word, u'd'))
            f |= shortD;
        if (word.startsWith(u'+'))
            f |= forcedRefspec;
        if (word.startsWith(u':') && word.size() > 1)
            f |= deleteRefspec;
        // Publishing sequences run over the arguments that are not options.
        if (plain) {
            for (size_t row = 0; row < std::size(kPublishing); ++row) {
                const auto& sequence = kPublishing[row].words;
                if (word != view(sequence[0]))
                    continue;
                if (sequence[1].empty() ||
                    (nextPlain < ends[i] && words[nextPlain].text == view(sequence[1])))
                    f |= quint64(1) << (firstPublishingRow + row);
            }
            nextPlain = i;
        }
        facts[i] = f | facts[i + 1];
        commandFlag[i] = isShortOptionWith(word, u'c') ? i : commandFlag[i + 1];
        // "-" and "--" end a shell's options; -o and -O take an option name.
        if (word == u"-" || word == u"--")
            firstOperand[i] = std::min(i + 1, ends[i]);
        else if (isOneOf(word, kShellOptionsWithName))
            firstOperand[i] = firstOperand[std::min(i + 2, ends[i])];
        else if ((word.startsWith(u'-') || word.startsWith(u'+')) && word.size() > 1)
            firstOperand[i] = firstOperand[i + 1];
        else
            firstOperand[i] = i;
    }
}

const ShellWord* FlagFinder::Tails::commandString(size_t from) const {
    const size_t flag = commandFlag[std::min(from, words.size())];
    if (flag >= end(from))
        return nullptr;
    const size_t operand = firstOperand[flag + 1];
    return operand < end(from) ? &words[operand] : nullptr;
}

bool FlagFinder::Tails::destroys(size_t from, bool afterDrop, Scope& scope) {
    if (sqlDestroys.empty()) {
        const size_t n = words.size();
        sql.resize(n);
        sqlDestroys.assign(n + 1, 0);
        sqlFirst.assign(n + 1, none);
        for (size_t i = n; i-- > 0;) {
            if (ends[i] == i)
                continue;
            sql[i] = scope.sqlTokensOf(words[i]);
            if (sql[i].first.isEmpty()) {
                sqlDestroys[i] = sqlDestroys[i + 1];
                sqlFirst[i] = sqlFirst[i + 1];
                continue;
            }
            const size_t next = sqlFirst[i + 1];
            const bool pair = sql[i].last == u"drop" && next != none && isOneOf(sql[next].first, kDroppedObjects);
            sqlDestroys[i] = sql[i].destroys || pair || sqlDestroys[i + 1];
            sqlFirst[i] = i;
        }
    }
    const size_t i = std::min(from, words.size());
    return sqlDestroys[i] || (afterDrop && sqlFirst[i] != none && isOneOf(sql[sqlFirst[i]].first, kDroppedObjects));
}

FlagFinder::Tails::Walk FlagFinder::Tails::program(size_t start) {
    const Lookup& tables = lookup();
    const size_t stop = end(start);
    size_t i = start;
    while (i < stop && isAssignment(words[i].text))
        ++i;
    if (walks.empty()) {
        walks.resize(words.size());
        walked.assign(words.size(), 0);
    }
    std::vector<size_t> wrappers;
    Walk result;
    while (true) {
        if (i >= stop) {
            result = {none, stop};
            break;
        }
        if (walked[i]) {
            result = walks[i];
            break;
        }
        const QString name = wrapperName(programName(words[i].text));
        const auto wrapper = tables.prefixes.constFind(name);
        if (wrapper == tables.prefixes.constEnd()) {
            result = {name == u"su" ? i : none, i};
            walks[i] = result;
            walked[i] = 1;
            break;
        }
        wrappers.push_back(i);
        size_t next = i + 1;
        bool runsProgram = wrapper->runs == Runs::program;
        while (next < stop) {
            const QString& option = words[next].text;
            if (option == u"--") {
                ++next;
                break;
            }
            if (option.startsWith(u'-') && option.size() > 1) {
                const WrapperOption read = wrapperOption(*wrapper, option);
                runsProgram = (runsProgram || read.program) && !read.process;
                next = std::min(stop, next + read.words);
                continue;
            }
            if (name == u"env" && option == u"-") {
                ++next;  // the old spelling of -i
                continue;
            }
            if (name == u"env" && isAssignment(option)) {
                ++next;
                continue;
            }
            break;
        }
        // A wrapper that runs a command string instead is not followed here.
        i = runsProgram ? std::min(stop, next + wrapper->operands) : stop;
        while (wrapper->optionsAfterOperands && i < stop && words[i].text.startsWith(u'-') && words[i].text.size() > 1)
            i = std::min(stop, i + wrapperOption(*wrapper, words[i].text).words);
    }
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
        if (isOneOf(programName(words[*it].text), kAdminWrappers))
            result.admin = *it;
        walks[*it] = result;
        walked[*it] = 1;
    }
    return result;
}

FlagFinder::FlagFinder(const std::optional<QString>& cwd) {
    m_shell.folders = {Folder{}};
    // The home folder, written "~" as paths under it are shown.
    m_variables.insert(QStringLiteral("HOME"), {QStringLiteral("~")});
    if (!cwd || !cwd->startsWith(u'/'))
        return;
    m_cwd = normalized(*cwd);
    m_shell.folders = {Folder{*m_cwd, {}, true}};
    m_variables.insert(QStringLiteral("PWD"), {*m_cwd});
    const QStringList parts = m_cwd->split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front() == u"root")
        m_home = QStringLiteral("/root");
    else if (parts.size() >= 2 && (parts.front() == u"Users" || parts.front() == u"home"))
        m_home = u'/' + parts.at(0) + u'/' + parts.at(1);
}

QString FlagFinder::normalized(const QString& path) {
    QStringList kept;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return u'/' + kept.join(u'/');
}

bool FlagFinder::isOutside(const QString& path) const {
    return m_cwd && isOutsideFrom(path, *m_cwd);
}

// Whether a path read from a folder lies outside the working folder.
bool FlagFinder::isOutsideFrom(const QString& path, const QString& folder) const {
    if (!m_cwd)
        return false;
    QString absolute = path;
    if (path == u"~" || path.startsWith(u"~/")) {
        if (!m_home)
            return true;
        absolute = *m_home + path.sliced(1);
    } else if (path.startsWith(u'~')) {
        return true;  // another user's home
    } else if (!path.startsWith(u'/')) {
        // A folder under the home folder is written with "~" while the home is not known.
        if (folder.startsWith(u'~'))
            return isOutsideFrom(folder + u'/' + path, *m_cwd);
        absolute = folder + u'/' + path;
    }
    absolute = normalized(absolute);
    if (absolute == *m_cwd)
        return false;
    const QString inner = m_cwd->endsWith(u'/') ? *m_cwd : *m_cwd + u'/';
    return !absolute.startsWith(inner);
}

ShellRange FlagFinder::inside(const ShellWord& word, const ShellText& text) {
    return inside(word.range, text);
}

ShellRange FlagFinder::inside(ShellRange range, const ShellText& text) {
    if (range.end - range.start >= 2) {
        const char16_t first = text.unit(range.start);
        if ((first == u'\'' || first == u'"') && text.unit(range.end - 1) == first)
            return {range.start + 1, range.end - 1};
    }
    return range;
}

void FlagFinder::add(Rule rule, const QString& reason, std::optional<ShellRange> range) {
    m_matches.append({rule, reason, range});
}

bool FlagFinder::spend(qsizetype units, ShellRange range) {
    if (m_work->spend(units))
        return true;
    tooComplex(range);
    return false;
}

// Raised once for the command, however many parts of it went past a bound.
void FlagFinder::tooComplex(ShellRange range) {
    if (m_work->reported)
        return;
    m_work->reported = true;
    add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
}

void FlagFinder::checkPath(const QString& path, std::optional<ShellRange> range) {
    const QStringList parts = path.split(u'/');
    if (const qsizetype secret = secretPartCount(parts)) {
        const QString shown = parts.first(secret).join(u'/');
        const std::u16string_view suffix = isOutside(path) ? kOutsideSuffix : kSecretsSuffix;
        add(Rule::outsideProject, toQString(kTouchesPrefix) + shown + toQString(suffix), range);
        return;
    }
    // Plain relative paths stay in the project.
    if (!path.startsWith(u'/') && !path.startsWith(u'~') && !parts.contains(QStringLiteral("..")))
        return;
    if (lookup().devices.contains(path))
        return;
    if (isOutside(path))
        add(Rule::outsideProject, toQString(kTouchesPrefix) + path + toQString(kOutsideSuffix), range);
}

void FlagFinder::checkPaths(Words words, Scope& scope) {
    for (const ShellWord& word : words) {
        QString path = word.text;
        if (path.startsWith(u'-')) {
            // Only an option's value after "=" can be a path: --output=/etc/x.
            const qsizetype equals = path.indexOf(u'=');
            if (equals < 0)
                continue;
            path = path.sliced(equals + 1);
        }
        checkPathOf(word, path, scope);
    }
}

namespace {

// The folder a path starts from when it begins with the shell's own folder: $PWD,
// $(pwd), the repository's top ($(git rev-parse --show-toplevel)) or a file's folder
// ($(dirname …)). Read from the folder the command is in, "$(pwd)/../x" leaves it.
qsizetype anchorLength(const QString& path) {
    static const QStringList anchors = {QStringLiteral("${PWD}"), QStringLiteral("$PWD"), QStringLiteral("$(pwd)"),
                                        QStringLiteral("`pwd`"), QStringLiteral("$(pwd -P)"),
                                        QStringLiteral("$(pwd -L)"),
                                        QStringLiteral("$(git rev-parse --show-toplevel)")};
    for (const QString& anchor : anchors) {
        if (path.startsWith(anchor) && (path.size() == anchor.size() || path.at(anchor.size()) == u'/'))
            return anchor.size();
    }
    if (path.startsWith(u"$(dirname ")) {
        const qsizetype close = path.indexOf(u')');
        if (close > 0 && !QStringView(path).sliced(10, close - 10).contains(u'(') &&
            (close + 1 == path.size() || path.at(close + 1) == u'/'))
            return close + 1;
    }
    return 0;
}

}  // namespace

void FlagFinder::checkPathOf(const ShellWord& word, QString path, Scope& scope) {
    if (!scope.paths.insert(&word).second)
        return;
    if (const qsizetype anchor = anchorLength(path)) {
        // Shown by where it leads while the folder is known.
        const QList<Folder>& folders = m_shell.folders;
        const bool known = folders.size() == 1 && folders.front().known && folders.front().absolute.startsWith(u'/');
        path = (known ? folders.front().absolute : QStringLiteral(".")) + path.sliced(anchor);
    }
    if (path.isEmpty() || path.contains(u"://"))
        return;
    if (path.startsWith(u'/') || path.startsWith(u'~'))
        checkPath(path, word.range);
    else
        checkRelativePath(path, word.range);
}

// find's arguments: its tests' patterns are no files, and the commands its -exec,
// -execdir, -ok and -okdir run are read by their own programs' rows.
void FlagFinder::checkFindOperands(Words args, const ShellText& text, int depth, Scope& scope) {
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (isOneOf(word, kFindPatternTests)) {
            ++i;
            continue;
        }
        if (!isOneOf(word, kFindRunners)) {
            checkPaths(args.subspan(i, 1), scope);
            continue;
        }
        size_t end = i + 1;
        while (end < args.size() && !isOneOf(args[end].text, kFindCommandEnds))
            ++end;
        const Program runs = program(args.subspan(i + 1, end - i - 1));
        if (!runs.rest.empty())
            checkOperands(programName(runs.rest.front().text), runs.rest.subspan(1), text, depth, scope);
        i = end;
    }
}

void FlagFinder::checkOperands(const QString& name, Words args, const ShellText& text, int depth, Scope& scope) {
    // git and npm: the subcommand's row reads the words after it; git's own options
    // before it keep the path rules.
    if (name == u"find") {
        checkFindOperands(args, text, depth, scope);
        return;
    }
    QString key = name;
    size_t from = 0;
    if (name == u"git" || name == u"npm" || name == u"docker") {
        const Table withValue = name == u"git" ? Table(kGitOptionsWithValue)
                                : name == u"docker" ? Table(kDockerOptionsWithValue) : Table();
        while (from < args.size() && args[from].text.startsWith(u'-') && args[from].text.size() > 1)
            from += isOneOf(args[from].text, withValue) ? 2 : 1;
        if (from < args.size())
            key = name + u' ' + args[from].text;
        // docker container run: the object and its verb.
        if (name == u"docker" && from + 1 < args.size() && !operandsRow(key) &&
            operandsRow(key + u' ' + args[from + 1].text)) {
            key += u' ' + args[from + 1].text;
            checkPaths(args.first(from), scope);
            ++from;
        }
    }
    const ProgramOperands* row = operandsRow(key);
    if (!row) {
        checkPaths(args, scope);
        return;
    }
    if (from > 0 || key != name) {
        checkPaths(args.first(std::min(from, args.size())), scope);
        ++from;
    }
    const Words operands = args.subspan(std::min(from, args.size()));
    const std::vector<OperandAt> kinds = operandsOf(*row, operands);
    for (size_t i = 0; i < operands.size(); ++i) {
        const ShellWord& word = operands[i];
        const QString value = word.text.sliced(std::min(kinds[i].offset, word.text.size()));
        switch (kinds[i].kind) {
        case Operand::path:
            checkPathOf(word, value, scope);
            break;
        case Operand::upload:
            if (value.startsWith(u'@'))
                checkPathOf(word, value.sliced(1), scope);
            break;
        case Operand::form: {
            // NAME=@FILE sends the file, NAME=<FILE its text; ";type=…" may follow.
            const qsizetype equals = value.indexOf(u'=');
            if (equals >= 0 && equals + 1 < value.size() && (value.at(equals + 1) == u'@' || value.at(equals + 1) == u'<'))
                checkPathOf(word, value.sliced(equals + 2).section(u';', 0, 0), scope);
            break;
        }
        case Operand::encoded: {
            const qsizetype at = value.indexOf(u'@');
            if (at >= 0 && !value.first(at).contains(u'='))
                checkPathOf(word, value.sliced(at + 1), scope);
            break;
        }
        case Operand::command:
            if (kinds[i].offset == 0)
                checkCommandString(word, text, depth, scope);
            else if (scope.commandStrings.insert(&word).second)
                checkRewritten(value, word.range, depth);
            break;
        case Operand::action:
            if (value.startsWith(u"exec=") && scope.commandStrings.insert(&word).second)
                checkRewritten(value.sliced(5), word.range, depth);
            break;
        case Operand::sshOption: {
            // ProxyCommand=CMD, or ProxyCommand CMD as ssh's configuration reads it.
            const qsizetype split = value.indexOf(QRegularExpression(QStringLiteral("[= \t]")));
            const QString key = split < 0 ? value : value.first(split);
            if (split > 0 && (key.compare(u"ProxyCommand", Qt::CaseInsensitive) == 0 ||
                              key.compare(u"LocalCommand", Qt::CaseInsensitive) == 0) &&
                scope.commandStrings.insert(&word).second)
                checkRewritten(value.sliced(split + 1).trimmed(), word.range, depth);
            break;
        }
        case Operand::volume: {
            // HOST:CONTAINER[:OPTIONS]; a name without "/" is a named volume.
            const QString host = value.section(u':', 0, 0);
            if (host.startsWith(u'/') || host.startsWith(u'~') || host.startsWith(u'.') || host.startsWith(u'$'))
                checkPathOf(word, host, scope);
            break;
        }
        case Operand::awk:
        case Operand::sed:
            if (scope.commandStrings.insert(&word).second)
                checkScript(kinds[i].kind == Operand::awk ? approval_flag_words::awkEffects(value)
                                                          : approval_flag_words::sedEffects(value),
                            word.range, depth);
            break;
        case Operand::pattern:
        case Operand::code:
        case Operand::data:
            break;
        }
    }
}

// What an awk program or a sed script runs is checked as commands, what it prints into a
// shell as that shell's code, and the files it names as paths.
void FlagFinder::checkScript(const std::vector<approval_flag_words::ScriptEffect>& effects, ShellRange range,
                             int depth) {
    using Kind = approval_flag_words::ScriptEffect::Kind;
    for (const approval_flag_words::ScriptEffect& effect : effects) {
        switch (effect.kind) {
        case Kind::command:
            checkRewritten(effect.text, range, depth);
            break;
        case Kind::piped:
            // The printed text reaches the command as a pipe would hand it over.
            checkRewritten((effect.printed ? u"echo " + singleQuoted(*effect.printed)
                                           : QStringLiteral("read -r line; echo \"$line\"")) +
                               u" | " + effect.text,
                           range, depth);
            break;
        case Kind::path:
            if (effect.text.isEmpty() || effect.text == u"-")
                break;
            if (effect.text.startsWith(u'/') || effect.text.startsWith(u'~'))
                checkPath(effect.text, range);
            else
                checkRelativePath(effect.text, range);
            break;
        case Kind::built:
            add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
            break;
        }
    }
}

void FlagFinder::check(const ShellText& text, ShellRange range, int depth) {
    if (depth > maximumDepth) {
        tooComplex(range);
        return;
    }
    if (depth == 0)
        m_work->allow(baseWork + workPerCharacter * std::max<qsizetype>(0, range.end - range.start));
    if (!spend(range.end - range.start, range))
        return;
    ShellParser parser(text, range);
    parser.run();
    const ShellCommand& command = parser.result();
    Scope scope;
    int compound = 0;  // compound commands open where the parse has got to
    // Parentheses run in a subshell: what the shell held when they opened comes back
    // once they close.
    struct Opened {
        qsizetype depth = 0;
        qsizetype group = -1;
        ShellState state;
    };
    QList<Opened> opened;
    // Compound commands a pipe leads into (curl … | if …; then sh; fi): the pipe feeds
    // every command inside, to the word that closes them.
    struct Feed {
        int depth = 0;
        Segments earlier;
    };
    QList<Feed> feeds;
    std::optional<Array> array;  // an array assignment whose elements are being read
    // The substitutions of this level not yet checked, by where they start.
    QHash<qsizetype, qsizetype> pending;
    for (const ShellRange& substitution : command.substitutions)
        pending.insert(substitution.start, substitution.end);
    struct Owed {
        qsizetype pipeline = 0;
        ShellState shell;
        shell_expansion::Variables variables;
    };
    std::optional<Owed> owed;
    const auto payOwed = [&] {
        if (!owed)
            return;
        std::swap(m_shell, owed->shell);
        std::swap(m_variables, owed->variables);
        for (const ShellSegment& segment : command.pipelines.at(owed->pipeline))
            checkSubstitutionsOf(segment, pending, text, depth);
        std::swap(m_shell, owed->shell);
        std::swap(m_variables, owed->variables);
        owed.reset();
    };
    const bool defining = m_defining;
    qsizetype bodyEnd = -1;  // the last pipeline of a function body being defined
    for (qsizetype at = 0; at < command.pipelines.size(); ++at) {
        payOwed();
        const QList<ShellSegment>& pipeline = command.pipelines.at(at);
        m_defining = defining || at <= bodyEnd;
        const ShellPlace place = command.places.value(at);
        while (!opened.isEmpty() && (opened.back().depth > place.depth ||
                                     (opened.back().depth == place.depth && opened.back().group != place.group))) {
            m_shell = std::move(opened.back().state);
            opened.removeLast();
        }
        if (place.depth > (opened.isEmpty() ? 0 : opened.back().depth))
            opened.append({place.depth, place.group, m_shell});
        // Its substitutions run before it does, in the folder and with the variables it
        // starts with; they are checked after it, so that its own words come first.
        owed = Owed{at, m_shell, m_variables};
        // NAME=(…): the words inside the parentheses are the array's elements.
        if (array && place.group == array->group) {
            for (const ShellSegment& segment : pipeline) {
                for (const ShellWord& word : segment.words) {
                    const QStringView source = text.slice(word.range);
                    array->known = array->known && word.substitutions.isEmpty() &&
                                   !shell_expansion::hasExpansion(source) && !isPattern(source) &&
                                   !(source.contains(u'{') && source.contains(u'}'));
                    array->items.append(word.text);
                }
            }
            continue;
        }
        if (array) {
            finishArray(*array);
            array.reset();
        }
        enterPipeline(place);
        // A case's patterns are matched, never run.
        if (isCasePattern(command, at, text, range.end))
            continue;
        // f() { …; }: remembered for its calls.
        if (const std::optional<FunctionDefinition> function = functionAt(command, at, text)) {
            if (spend(function->body.end - function->body.start, function->body) &&
                (m_functions.contains(function->name) || m_functions.size() < kMaximumRemembered))
                m_functions.insert(function->name, text.slice(function->body).toString());
            bodyEnd = std::max(bodyEnd, function->last);
            m_defining = true;
            // NAME alone before "()" names the function; it is no call.
            if (function->body.start > pipeline.front().range().value_or(ShellRange{}).end)
                continue;
        }
        bool patterns = false;
        for (qsizetype index = 0; index < pipeline.size(); ++index) {
            if (m_work->exhausted())
                return;
            const ShellSegment& segment = pipeline.at(index);
            if (patterns)
                break;
            patterns = index == 0 && opensCase(Words(segment.words.constData(), size_t(segment.words.size())));
            const int openBefore = compound;
            compound = compoundDepth(segment, compound);
            while (!feeds.isEmpty() && compound <= feeds.back().depth)
                feeds.removeLast();
            const std::optional<ShellRange> segmentRange = segment.range();
            if (!segmentRange)
                continue;
            const Words all(segment.words.constData(), size_t(segment.words.size()));
            const Words words = all.subspan(std::min(all.size(), commandStart(all)));
            Call call{&command, at, &segment, Segments(pipeline.constData(), size_t(index)), &text,
                      commandRange(segment).value_or(*segmentRange)};
            // The first command inside parentheses that a pipe leads into reads that pipe,
            // and so does every command inside a compound command it leads into.
            if (index == 0 && place.fedBy >= 0 && place.fedBy < at)
                call.earlier = Segments(command.pipelines.at(place.fedBy).constData(),
                                        size_t(command.pipelines.at(place.fedBy).size()));
            else if (index == 0 && !feeds.isEmpty())
                call.earlier = feeds.back().earlier;
            checkPaths(Words(segment.targets.constData(), size_t(segment.targets.size())), scope);
            // Only what surely runs in this shell pins a variable down.
            const bool certain = place.certain && pipeline.size() == 1 && compound == 0 && m_subshells == 0;
            const bool rewritten = expandAndCheck(words, call, depth, certain, scope);
            if (!rewritten)
                checkCall(words, call, depth, scope);
            // { …; } > >(sh): what a compound command prints goes where its end sends it.
            if (words.empty() && !segment.targets.isEmpty())
                checkProcessWriters(call, {}, {}, depth, scope);
            note(words, segment, call, scope, certain, rewritten);
            if (index > 0 && compound > openBefore)
                feeds.append({openBefore, call.earlier});
            if (!all.empty()) {
                const ShellWord& last = all.back();
                if (last.text.endsWith(u'=') && isAssignment(last.text) && text.unit(last.range.end) == u'(')
                    array = Array{last.text.first(last.text.size() - 1), last.range.end, certain, {}, true};
            }
        }
    }
    payOwed();
    m_defining = defining;
    if (array)
        finishArray(*array);
    if (!opened.isEmpty())
        m_shell = std::move(opened.front().state);
    // Any left (none a pipeline holds) run in subshells too.
    for (const ShellRange& substitution : command.substitutions) {
        if (pending.remove(substitution.start))
            checkSubstitution(text, substitution, depth + 1);
    }
}

// The substitutions in a segment's words, redirections and here-documents, each once: bash
// runs them as it expands the segment, before the segment itself runs.
void FlagFinder::checkSubstitutionsOf(const ShellSegment& segment, QHash<qsizetype, qsizetype>& pending,
                                      const ShellText& text, int depth) {
    const auto run = [&](const QList<ShellRange>& substitutions) {
        for (const ShellRange& substitution : substitutions) {
            const auto found = pending.constFind(substitution.start);
            if (found == pending.constEnd() || *found != substitution.end)
                continue;
            pending.erase(found);
            checkSubstitution(text, substitution, depth + 1);
        }
    };
    for (const ShellWord& word : segment.words)
        run(word.substitutions);
    for (const ShellWord& word : segment.targets)
        run(word.substitutions);
    for (const ShellInput& input : segment.inputs)
        run(input.substitutions);
}

// A substitution's command, in a subshell. A backquote's body is read after bash removes
// the backslashes before `$`, a backquote, a backslash and a double quote, so that a
// backquote inside it runs; that text is checked, every finding underlining the body.
void FlagFinder::checkSubstitution(const ShellText& text, ShellRange inner, int depth) {
    const std::optional<QString> decoded = shell_expansion::backquoteBody(text, inner);
    if (!decoded) {
        // A subshell: what it sets in the shell's memory stays there (the files it writes
        // remain).
        const ShellState saved = m_shell;
        const shell_expansion::Variables variables = m_variables;
        const QHash<QString, QChar> caseAttributes = m_caseAttributes;
        const QHash<QString, QString> functions = m_functions;
        const QHash<QString, Alias> aliases = m_aliases;
        const std::optional<Alias> expandAliases = m_expandAliases;
        const bool unpinned = m_unpinned;
        // It starts in the folder the shell is in now; it ends no && chain of a cd.
        m_shell.chained = false;
        ++m_subshells;
        check(text, inner, depth);
        --m_subshells;
        m_shell = saved;
        m_variables = variables;
        m_caseAttributes = caseAttributes;
        m_functions = functions;
        m_aliases = aliases;
        m_expandAliases = expandAliases;
        m_unpinned = unpinned;
        return;
    }
    if (depth > maximumDepth) {
        tooComplex(inner);
        return;
    }
    if (!spend(std::max<qsizetype>(decoded->size(), 64), inner))
        return;
    const ShellText body(*decoded);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    ++nested.m_subshells;
    nested.m_shell.chained = false;
    nested.check(body, body.whole(), depth);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(inner) : std::nullopt);
}

// Expands what the text tells about the words of a call (aliases first, then braces,
// $IFS, the command's own variables and fixed substitutions) and checks the command that
// results, underlining the call. False when nothing was expanded.
bool FlagFinder::expandAndCheck(Words words, const Call& call, int depth, bool certain, Scope& scope) {
    if (words.empty())
        return false;
    const ShellRange range = call.range;
    const ShellText& text = *call.text;
    // The rewritten call reads what this one reads.
    const auto inThisShell = [&](const QString& source) {
        std::optional<Code> handed;
        if (!call.earlier.empty() || !call.segment->inputs.isEmpty()) {
            const Code input = inputOf(call, scope, 0);
            if (input.kind != Code::Kind::none) {
                handed = m_shell.descriptors.value(0);
                m_shell.descriptors.insert(0, input);
            }
        }
        checkInThisShell(source, range, depth, certain);
        if (handed)
            m_shell.descriptors.insert(0, *handed);
    };
    if (m_expandAliases && !m_aliases.isEmpty() && aliasUsable(*m_expandAliases, text, range.start)) {
        QString source;
        size_t i = 0;
        QSet<QString> expanded;
        while (i < words.size()) {
            const ShellWord& word = words[i];
            const auto alias = m_aliases.constFind(word.text);
            if (word.range.end - word.range.start != word.text.size() || alias == m_aliases.constEnd() ||
                m_expanding.contains(word.text) || !aliasUsable(*alias, text, word.range.start))
                break;
            source += alias->value;
            expanded.insert(word.text);
            ++i;
            // An alias whose value ends in a blank has the next word looked up too.
            if (!alias->value.endsWith(u' ') && !alias->value.endsWith(u'\t'))
                break;
        }
        if (i > 0) {
            if (i < words.size())
                (source += u' ') += text.slice({words[i].range.start, words.back().range.end});
            const QSet<QString> before = m_expanding;
            m_expanding.unite(expanded);
            inThisShell(source);
            m_expanding = before;
            return true;
        }
    }
    bool worth = false;
    for (const ShellWord& word : words) {
        const QStringView source = text.slice(word.range);
        if (source.contains(u'$') || source.contains(u'`') || (source.contains(u'{') && source.contains(u'}'))) {
            worth = true;
            break;
        }
    }
    if (!worth)
        return false;
    const shell_expansion::Expanded expanded = shell_expansion::expandWords(text, words, m_variables, *m_work);
    if (expanded.tooLarge) {
        // Past the command's budget nothing more is examined; the flag is raised once.
        if (!spend(0, range))
            return true;
        tooComplex(range);
        return false;
    }
    if (!expanded.changed)
        return false;
    inThisShell(expanded.source);
    return true;
}

void FlagFinder::checkRewritten(const QString& source, ShellRange shown, int depth) {
    // Every rewrite costs at least a little, so that many short ones are bounded too.
    if (!spend(std::max<qsizetype>(source.size(), 64), shown))
        return;
    const ShellText rewritten(source);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    nested.check(rewritten, rewritten.whole(), depth + 1);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(shown) : std::nullopt);
}

void FlagFinder::checkInThisShell(const QString& source, ShellRange shown, int depth, bool certain) {
    if (!spend(std::max<qsizetype>(source.size(), 64), shown))
        return;
    const ShellText rewritten(source);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    nested.check(rewritten, rewritten.whole(), depth + 1);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(shown) : std::nullopt);
    adopt(nested, certain, shown);
}

// What a rewritten call set in this shell: variables (pinned down only when it surely
// ran), aliases, files, configuration, the folder and descriptors.
void FlagFinder::adopt(const FlagFinder& nested, bool certain, ShellRange shown) {
    if (certain && !m_unpinned) {
        m_variables = nested.m_variables;
    } else if (spend(m_variables.size(), shown)) {
        for (auto it = m_variables.begin(); it != m_variables.end();) {
            const auto now = nested.m_variables.constFind(it.key());
            if (now == nested.m_variables.constEnd() || *now != it.value())
                it = m_variables.erase(it);
            else
                ++it;
        }
    }
    if (nested.m_unpinned && !m_unpinned) {
        m_unpinned = true;
        m_variables.clear();
    }
    // The rewrite started from this shell's memory: what it holds now is this shell's.
    m_aliases = nested.m_aliases;
    m_functions = nested.m_functions;
    m_caseAttributes = nested.m_caseAttributes;
    if (!m_expandAliases && nested.m_expandAliases)
        m_expandAliases = Alias{{}, nullptr, 0};
    m_files = nested.m_files;
    m_filesOverflow = nested.m_filesOverflow;
    m_gitConfig = nested.m_gitConfig;
    m_shell.descriptors = nested.m_shell.descriptors;
    if (nested.m_shell.folders != m_shell.folders)
        movedTo(nested.m_shell.folders);
}

void FlagFinder::checkCall(Words words, const Call& call, int depth, Scope& scope) {
    const ShellText& text = *call.text;
    const ShellRange range = call.range;
    const Program found = program(words);
    if (found.admin)
        add(Rule::runsAsAdmin, toQString(kAdminReason), range);
    if (found.split) {
        QString source = *found.split;
        if (!found.rest.empty())
            (source += u' ') += text.slice({found.rest.front().range.start, found.rest.back().range.end});
        checkRewritten(source, range, depth);
        return;
    }
    if (found.commandWord) {
        checkCommandString(*found.commandWord, text, depth, scope);
        return;
    }
    if (found.commandText) {
        checkRewritten(*found.commandText, range, depth);
        return;
    }
    if (found.rest.empty())
        return;
    callFunction(found.rest, call, depth, scope);
    // A program named by a download's output runs the download, and a pattern names
    // whatever file matches it when the command runs.
    const ShellWord& programWord = found.rest.front();
    const QStringView programSource = text.slice(programWord.range);
    const bool downloadedProgram = std::any_of(programWord.substitutions.begin(), programWord.substitutions.end(),
                                               [&text](ShellRange inner) { return downloads(inner, text); });
    // $(curl …) as a program runs the download's output; inside a command string that a
    // shell or eval was already flagged for running, once is enough.
    const auto flaggedAround = [this, range] {
        const qsizetype stop = std::max<qsizetype>(0, m_matches.size() - 8);
        for (qsizetype i = m_matches.size() - 1; i >= stop; --i) {
            const ApprovalFlags::Match& match = m_matches.at(i);
            if (match.range && match.range->start <= range.start && range.end <= match.range->end &&
                match.reason == view(kDownloadReason))
                return true;
        }
        return false;
    };
    if (downloadedProgram) {
        if (!flaggedAround())
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
    } else if ((shell_expansion::namesProgramByExpansion(programSource) &&
                !(m_defining && shell_expansion::onlyPositional(programSource))) ||
               isPattern(programSource)) {
        add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
    }
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"su")
        return;
    // env -C DIR: the program's relative paths are read from DIR, as after a cd.
    std::optional<std::pair<ShellState, shell_expansion::Variables>> before;
    if (found.folder) {
        before.emplace(m_shell, m_variables);
        if (found.folder->text.startsWith(u'/') || found.folder->text.startsWith(u'~'))
            checkPath(found.folder->text, found.folder->range);
        else
            checkRelativePath(found.folder->text, found.folder->range);
        noteFolderChange(Words(&*found.folder, 1), text, found.folder->range, true, false, std::nullopt);
    }
    checkOperands(name, args, text, depth, scope);
    if (before) {
        m_shell = std::move(before->first);
        m_variables = std::move(before->second);
    }
    // The assignments before the program are its environment (git reads its
    // configuration there).
    const Words outerAssignments = std::exchange(m_callAssignments, words.first(size_t(found.rest.data() - words.data())));
    Tails tails(args, false, text);
    // The commands of `sh -c` and `eval` read what the call reads: the input the shell
    // hands them is its own.
    std::optional<Code> handed;
    if (name == u"eval" || (lookup().shells.contains(name) && tails.commandString(0))) {
        const Code input = inputOf(call, scope, 0);
        if (input.kind != Code::Kind::none) {
            handed = m_shell.descriptors.value(0);
            m_shell.descriptors.insert(0, input);
        }
    }
    const bool appended = std::exchange(m_argumentsAppended, found.xargs.has_value());
    checkRules(name, tails, 0, range, call.earlier, depth, scope);
    m_argumentsAppended = appended;
    if (handed)
        m_shell.descriptors.insert(0, *handed);
    m_callAssignments = outerAssignments;
    checkCodeReaders(name, found, call, depth, scope);
    checkProcessWriters(call, name, found.rest, depth, scope);
    if (name != u"find")
        return;

    // The commands that `find` runs: each -exec, -execdir, -ok or -okdir starts one
    // that runs to the next ";" or "+". A runner inside such a command (find -exec
    // find -exec ...) starts another, so every runner is followed once, in order. Their
    // words were path-checked with find's own arguments; a real program reached again
    // through another chain of wrappers would only repeat its findings.
    Tails commands(args, true, text);
    for (size_t i = 0; i < args.size(); ++i) {
        if (!isOneOf(args[i].text, kFindRunners))
            continue;
        const size_t start = i + 1;
        if (start >= commands.end(start))
            continue;
        const Tails::Walk walk = commands.program(start);
        if (walk.admin != Tails::none)
            add(Rule::runsAsAdmin, toQString(kAdminReason), range);
        if (walk.program >= commands.end(start) || !scope.programs.insert(&args[walk.program]).second)
            continue;
        if (isPattern(text.slice(args[walk.program].range)))
            add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
        const QString command = programName(args[walk.program].text);
        if (command == u"su")
            continue;
        const bool appended = std::exchange(m_argumentsAppended, true);
        checkRules(command, commands, walk.program + 1, range, {}, depth, scope);
        m_argumentsAppended = appended;
        // The command reads find's own input, and `{}` names the files find finds.
        Program runs;
        runs.rest = args.subspan(walk.program, commands.end(start) - walk.program);
        checkCodeReaders(command, runs, call, depth, scope);
    }
}

// The rules of one call whose program has the name, over the tail of arguments from
// `from`.
void FlagFinder::checkRules(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier,
                            int depth, Scope& scope) {
    const Lookup& tables = lookup();
    const Words args = tails.words.subspan(std::min(from, tails.words.size()),
                                           tails.end(from) - std::min(from, tails.end(from)));
    const quint64 facts = tails.of(from);
    checkDownload(name, tails, from, range);
    checkData(name, args, tails, from, range, earlier, scope);

    if (facts & publishingMask(name))
        add(Rule::publishes, toQString(kPublishesReason), range);

    if (name == u"rm") {
        if (facts & recursiveOption)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    } else if (name == u"find") {
        if (facts & deleteOption)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    } else if (name == u"git") {
        checkGit(args, tails, from, range, depth);
    } else if (name == u"eval") {
        const qsizetype before = m_matches.size();
        tails.forEachNew(from, [&](const ShellWord& word) { checkCommandString(word, tails.text, depth, scope); });
        // eval runs its arguments joined by blanks (eval rm -rf x, eval $(echo rm -rf x)):
        // what only the whole text shows is underlined on the call.
        if (args.size() > 1 && spend(std::max<qsizetype>(range.end - range.start, 64), range)) {
            QStringList texts;
            for (const ShellWord& word : args)
                texts.append(word.text);
            FlagFinder joined = *this;
            joined.m_matches.clear();
            joined.m_lineText = nullptr;
            const ShellText whole(texts.join(u' '));
            ++joined.m_subshells;
            joined.check(whole, whole.whole(), depth + 1);
            for (const ApprovalFlags::Match& match : std::as_const(joined.m_matches)) {
                const bool known = std::any_of(m_matches.cbegin() + before, m_matches.cend(), [&](const ApprovalFlags::Match& m) {
                    return m.rule == match.rule && m.reason == match.reason;
                });
                if (!known)
                    add(match.rule, match.reason, match.range ? std::optional(range) : std::nullopt);
            }
        }
    } else if (name == u"trap") {
        checkTrap(args, tails.text, depth, scope);
    } else if (tables.shells.contains(name)) {
        // The first option cluster holding "c" (-c, -lc, -ec) marks the command string.
        if (const ShellWord* command = tails.commandString(from)) {
            // c=rm bash -c '$c -rf x': the child shell has the call's own assignments.
            const shell_expansion::Variables saved = m_variables;
            if (!spend(m_variables.size(), range))
                return;
            for (const ShellWord& word : m_callAssignments) {
                const qsizetype equals = word.text.indexOf(u'=');
                if (!isAssignment(word.text) || word.text.at(equals - 1) == u'+' || word.text.at(equals - 1) == u']')
                    continue;
                const QStringView source = tails.text.slice(word.range);
                if (word.substitutions.isEmpty() && !shell_expansion::hasExpansion(source))
                    m_variables.insert(word.text.first(equals), {word.text.sliced(equals + 1)});
                else
                    m_variables.remove(word.text.first(equals));
            }
            // sh -c 'cmd' NAME WORD...: the words after the name are the child's "$@",
            // unless find or xargs put in words the text does not tell.
            const size_t at = size_t(command - tails.words.data());
            QStringList positional;
            bool known = !m_argumentsAppended;
            for (size_t k = at + 2; k < tails.end(from) && known; ++k) {
                const ShellWord& word = tails.words[k];
                known = word.substitutions.isEmpty() && !shell_expansion::hasExpansion(tails.text.slice(word.range)) &&
                        !word.text.contains(u"{}");
                positional.append(word.text);
            }
            if (known)
                m_variables.insert(QStringLiteral("@"), positional);
            else
                m_variables.remove(QStringLiteral("@"));
            checkCommandString(*command, tails.text, depth, scope);
            m_variables = saved;
        }
    }
}

// trap ACTION SIGNAL...: the action is code the shell runs when a signal comes.
void FlagFinder::checkTrap(Words args, const ShellText& text, int depth, Scope& scope) {
    size_t i = 0;
    if (i < args.size() && args[i].text == u"--")
        ++i;
    // -l and -p print; one operand alone, or "-", resets its signals.
    if (args.size() - i < 2 || args[i].text.startsWith(u'-'))
        return;
    checkCommandString(args[i], text, depth, scope);
}

void FlagFinder::checkCommandString(const ShellWord& word, const ShellText& text, int depth, Scope& scope) {
    if (scope.commandStrings.insert(&word).second)
        checkWord(word.range, word.text, text, depth + 1);
}

// The command a word hands to a shell. While its source inside one pair of quotes is
// the word's text, that source is checked in place; when quote removal changed it (an
// escape, $'...', parts quoted apart) the shell runs the text, so the text is checked,
// with every finding underlining the whole word.
void FlagFinder::checkWord(ShellRange range, const QString& command, const ShellText& text, int depth) {
    const ShellRange source = inside(range, text);
    if (text.slice(source) == command) {
        // What a command string sets stays in the shell that runs it.
        const ShellState saved = m_shell;
        ++m_subshells;
        check(text, source, depth);
        --m_subshells;
        m_shell = saved;
        return;
    }
    if (depth > maximumDepth) {
        tooComplex(range);
        return;
    }
    if (!spend(std::max<qsizetype>(command.size(), 64), range))
        return;
    const ShellText decoded(command);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    ++nested.m_subshells;
    nested.check(decoded, decoded.whole(), depth);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(range) : std::nullopt);
}

void FlagFinder::checkData(const QString& name, Words args, Tails& tails, size_t from, ShellRange range,
                           Segments earlier, Scope& scope) {
    const Lookup& tables = lookup();
    const quint64 facts = tails.of(from);

    const bool erasesDisk = (name == u"dd" && (facts & deviceOutput)) || startsWithAny(name, kDiskFormatters) ||
                            (name == u"diskutil" && !args.empty() && tables.erasers.contains(args.front().text));
    if (erasesDisk)
        add(Rule::destroysData, toQString(kDiskReason), range);

    if (tables.databases.contains(name)) {
        // SQL can arrive from earlier commands of the pipeline or in the arguments; the
        // words form one stream of tokens.
        SqlStream stream;
        if (!earlier.empty()) {
            Scope::PipelinePrefix& prefix = scope.pipelines[earlier.data()];
            const qsizetype count = qsizetype(earlier.size());
            if (prefix.sqlScanned > count)
                prefix = {};
            for (; prefix.sqlScanned < count; ++prefix.sqlScanned) {
                for (const ShellWord& word : earlier[size_t(prefix.sqlScanned)].words)
                    prefix.sql.read(scope.sqlTokensOf(word));
            }
            stream = prefix.sql;
        }
        if (stream.destroys || tails.destroys(from, stream.afterDrop, scope))
            add(Rule::destroysData, toQString(kTablesReason), range);
    }

    if (facts & databaseReset)
        add(Rule::destroysData, toQString(kResetReason), range);
}

}  // namespace quillmoor
