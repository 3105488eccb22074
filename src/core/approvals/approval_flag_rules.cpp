#include "core/approvals/approval_flag_rules.h"

#include <algorithm>
#include <vector>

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
        const QString name = programName(words[i].text);
        const auto wrapper = tables.prefixes.constFind(name);
        if (wrapper == tables.prefixes.constEnd()) {
            result = {name == u"su" ? i : none, i};
            walks[i] = result;
            walked[i] = 1;
            break;
        }
        wrappers.push_back(i);
        size_t next = i + 1;
        while (next < stop) {
            const QString& option = words[next].text;
            if (option == u"--") {
                ++next;
                break;
            }
            if (option.startsWith(u'-') && option.size() > 1) {
                next = std::min(stop, next + wrapperOption(*wrapper, option).words);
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
        i = std::min(stop, next + wrapper->operands);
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
    if (!cwd || !cwd->startsWith(u'/'))
        return;
    m_cwd = normalized(*cwd);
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
        absolute = *m_cwd + u'/' + path;
    }
    absolute = normalized(absolute);
    if (absolute == *m_cwd)
        return false;
    const QString folder = m_cwd->endsWith(u'/') ? *m_cwd : *m_cwd + u'/';
    return !absolute.startsWith(folder);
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
    if (!m_work->reported) {
        m_work->reported = true;
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
    }
    return false;
}

void FlagFinder::checkPath(const QString& path, std::optional<ShellRange> range) {
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isSecretProne(parts.at(i)))
            continue;
        const QString shown = parts.first(i + 1).join(u'/');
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
        if (!scope.paths.insert(&word).second)
            continue;
        QString path = word.text;
        if (path.startsWith(u'-')) {
            // Only an option's value after "=" can be a path: --output=/etc/x.
            const qsizetype equals = path.indexOf(u'=');
            if (equals < 0)
                continue;
            path = path.sliced(equals + 1);
        }
        if (path.isEmpty() || path.contains(u"://"))
            continue;
        checkPath(path, word.range);
    }
}

void FlagFinder::check(const ShellText& text, ShellRange range, int depth) {
    if (depth > maximumDepth) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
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
    for (qsizetype at = 0; at < command.pipelines.size(); ++at) {
        const QList<ShellSegment>& pipeline = command.pipelines.at(at);
        const ShellPlace place = command.places.value(at);
        for (qsizetype index = 0; index < pipeline.size(); ++index) {
            if (m_work->exhausted())
                return;
            const ShellSegment& segment = pipeline.at(index);
            compound = compoundDepth(segment, compound);
            const std::optional<ShellRange> segmentRange = segment.range();
            if (!segmentRange)
                continue;
            const Words all(segment.words.constData(), size_t(segment.words.size()));
            const Words words = all.subspan(std::min(all.size(), commandStart(all)));
            const ShellRange callRange = commandRange(segment).value_or(*segmentRange);
            // The first command inside parentheses that a pipe leads into reads that pipe.
            Segments earlier(pipeline.constData(), size_t(index));
            if (index == 0 && place.fedBy >= 0 && place.fedBy < at)
                earlier = Segments(command.pipelines.at(place.fedBy).constData(),
                                   size_t(command.pipelines.at(place.fedBy).size()));
            checkPaths(Words(segment.targets.constData(), size_t(segment.targets.size())), scope);
            if (!expandAndCheck(words, callRange, text, depth))
                checkCall(words, callRange, earlier, text, depth, scope);
            checkInputs(segment, *segmentRange, text, depth);
            // Only what surely runs in this shell pins a variable down.
            const bool certain = place.certain && pipeline.size() == 1 && compound == 0 && m_subshells == 0;
            note(words, segment, earlier, text, scope, certain);
        }
    }
    // Substitutions run in subshells: what they set stays there.
    ++m_subshells;
    for (const ShellRange& substitution : command.substitutions)
        check(text, substitution, depth + 1);
    --m_subshells;
}

// The compound commands open after a segment's reserved words, given those open before.
int FlagFinder::compoundDepth(const ShellSegment& segment, int open) {
    for (const ShellWord& word : segment.words) {
        if (word.range.end - word.range.start != word.text.size())
            break;  // quoted: no reserved word
        if (isOneOf(word.text, kCompoundOpeners) || isOneOf(word.text, kHeaderWords)) {
            if (word.text != u"[[")
                ++open;
            if (isOneOf(word.text, kHeaderWords))
                break;
        } else if (isOneOf(word.text, kCompoundClosers)) {
            open = std::max(0, open - 1);
        } else if (!isOneOf(word.text, kCommandPrefixWords) && word.text != u"time" && word.text != u"-p") {
            break;
        }
    }
    return open;
}

// The segment from its command's first word on: reserved words before it are not
// underlined.
std::optional<ShellRange> FlagFinder::commandRange(const ShellSegment& segment) {
    std::optional<ShellRange> range = segment.range();
    const Words all(segment.words.constData(), size_t(segment.words.size()));
    const size_t start = commandStart(all);
    if (!range || start == 0 || start >= all.size())
        return range;
    range->start = all[start].range.start;
    for (const ShellWord& target : segment.targets)
        range->start = std::min(range->start, target.range.start);
    return range;
}

size_t FlagFinder::commandStart(Words words) {
    // A quoted or escaped word is never a reserved word.
    const auto plain = [&words](size_t i) { return words[i].range.end - words[i].range.start == words[i].text.size(); };
    size_t i = 0;
    while (i < words.size() && plain(i)) {
        const QString& word = words[i].text;
        if (isOneOf(word, kCommandPrefixWords)) {
            ++i;
        } else if (word == u"time") {
            // `time` before a compound command times it; before a program it is a wrapper.
            size_t next = i + 1;
            while (next < words.size() && plain(next) && (words[next].text == u"-p" || words[next].text == u"--"))
                ++next;
            if (next >= words.size() || !plain(next) ||
                !(isOneOf(words[next].text, kCommandPrefixWords) || isOneOf(words[next].text, kHeaderWords) ||
                  words[next].text == u"function" || words[next].text == u"coproc"))
                break;
            i = next;
        } else if (isOneOf(word, kHeaderWords)) {
            return words.size();
        } else if (word == u"function") {
            i += 2;  // function NAME, then its body
        } else if (word == u"coproc") {
            ++i;
            if (i + 1 < words.size() && isOneOf(words[i + 1].text, kCompoundStarts))
                ++i;  // coproc NAME { ...; }
        } else {
            break;
        }
    }
    return std::min(i, words.size());
}

// Expands what the text tells about the words of a call (aliases first, then braces,
// $IFS, the command's own variables and fixed substitutions) and checks the command that
// results, underlining the call. False when nothing was expanded.
bool FlagFinder::expandAndCheck(Words words, ShellRange range, const ShellText& text, int depth) {
    if (words.empty())
        return false;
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
            checkRewritten(source, range, depth);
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
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
        return false;
    }
    if (!expanded.changed)
        return false;
    checkRewritten(expanded.source, range, depth);
    return true;
}

// Checks command text made from the command, every finding underlining `shown`.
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

FlagFinder::Program FlagFinder::program(Words words) {
    const Lookup& tables = lookup();
    Program result;
    size_t i = commandStart(words);
    while (i < words.size() && isAssignment(words[i].text))
        ++i;
    while (i < words.size()) {
        const ShellWord& candidate = words[i];
        const QString name = programName(candidate.text);
        const auto wrapper = tables.prefixes.constFind(name);
        if (wrapper == tables.prefixes.constEnd()) {
            if (!result.admin && name == u"su")
                result.admin = &candidate;
            result.rest = words.subspan(i);
            return result;
        }
        if (!result.admin && isOneOf(name, kAdminWrappers))
            result.admin = &candidate;
        ++i;
        while (i < words.size()) {
            const QString& text = words[i].text;
            if (text == u"--") {
                ++i;
                break;
            }
            if (text.startsWith(u'-') && text.size() > 1) {
                const WrapperOption option = wrapperOption(*wrapper, text);
                // -S STRING, -iSSTRING, --split-string[=]STRING, --sp STRING: env splits
                // it into words.
                if (name == u"env" && (option.letter == u'S' || option.longName == view(kSplitStringOption))) {
                    if (option.attached)
                        result.split = *option.attached;
                    else if (i + 1 < words.size())
                        result.split = words[i + 1].text;
                }
                i = std::min(words.size(), i + option.words);
                continue;
            }
            if (name == u"env" && text == u"-") {
                ++i;  // the old spelling of -i
                continue;
            }
            if (name == u"env" && isAssignment(text)) {
                ++i;
                continue;
            }
            break;
        }
        i = std::min(words.size(), i + wrapper->operands);
    }
    return result;
}

void FlagFinder::checkCall(Words words, ShellRange range, Segments earlier, const ShellText& text, int depth,
                           Scope& scope) {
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
    if (found.rest.empty())
        return;
    // A program named by a download's output is flagged as a download already.
    const ShellWord& programWord = found.rest.front();
    if (shell_expansion::namesProgramByExpansion(text.slice(programWord.range)) &&
        std::none_of(programWord.substitutions.begin(), programWord.substitutions.end(),
                     [&text](ShellRange inner) { return downloads(inner, text); }))
        add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"su")
        return;
    checkPaths(args, scope);
    Tails tails(args, false, text);
    checkRules(name, tails, 0, range, earlier, depth, scope);
    checkPipedCode(name, args, range, earlier, text, depth, scope);
    checkDownloadedScript(name, found.rest, range, text);
    checkWrittenScript(name, found.rest, range, text, depth);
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
        const QString command = programName(args[walk.program].text);
        if (command != u"su")
            checkRules(command, commands, walk.program + 1, range, {}, depth, scope);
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
    checkDownload(name, tails, from, range, earlier, scope);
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
        checkGit(args, tails, from, range);
    } else if (name == u"eval") {
        tails.forEachNew(from, [&](const ShellWord& word) { checkCommandString(word, tails.text, depth, scope); });
    } else if (tables.shells.contains(name)) {
        // The first option cluster holding "c" (-c, -lc, -ec) marks the command string.
        if (const ShellWord* command = tails.commandString(from))
            checkCommandString(*command, tails.text, depth, scope);
    }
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
        ++m_subshells;
        check(text, source, depth);
        --m_subshells;
        return;
    }
    if (depth > maximumDepth) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
        return;
    }
    if (!spend(std::max<qsizetype>(command.size(), 64), range))
        return;
    const ShellText decoded(command);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    nested.check(decoded, decoded.whole(), depth);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(range) : std::nullopt);
}

// What a shell or an interpreter reads as code on its standard input: a here-string,
// a here-document or a redirected file. Code that comes from a download counts as a
// download piped in; the text a shell is handed is examined as commands.
void FlagFinder::checkInputs(const ShellSegment& segment, ShellRange range, const ShellText& text, int depth) {
    if (segment.inputs.isEmpty())
        return;
    const Lookup& tables = lookup();
    const Program found = program(Words(segment.words.constData(), size_t(segment.words.size())));
    if (found.rest.empty())
        return;
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    const bool shell = tables.shells.contains(name);
    const bool readsCode =
        shell || (tables.interpreters.contains(name) &&
                  std::all_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-"; }));
    if (!readsCode)
        return;
    bool downloaded = false;
    for (const ShellInput& input : segment.inputs) {
        if (!downloaded && std::any_of(input.substitutions.begin(), input.substitutions.end(),
                                       [&text](ShellRange inner) { return downloads(inner, text); })) {
            // A here-string is underlined with the command; a body stands on lines of its own.
            ShellRange shown = range;
            if (input.kind == ShellInput::Kind::hereString)
                shown = {std::min(range.start, input.range.start), std::max(range.end, input.range.end)};
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), shown);
            downloaded = true;
        }
        if (!shell)
            continue;
        switch (input.kind) {
        case ShellInput::Kind::hereString:
            checkWord(input.range, input.text, text, depth + 1);
            break;
        case ShellInput::Kind::hereDocument:
            ++m_subshells;
            check(text, input.range, depth + 1);
            --m_subshells;
            break;
        case ShellInput::Kind::redirect:
            checkRedirectedCode(args, input, range, text, depth);
            break;
        }
    }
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

void FlagFinder::checkGit(Words args, const Tails& tails, size_t from, ShellRange range) {
    size_t i = 0;
    while (i < args.size() && args[i].text.startsWith(u'-'))
        i = std::min(args.size(), i + (isOneOf(args[i].text, kGitOptionsWithValue) ? 2 : 1));
    if (i >= args.size())
        return;
    const QString& subcommand = args[i].text;
    const quint64 rest = tails.of(from + i + 1);

    if (subcommand == u"push") {
        // --mirror force-updates every remote ref to match the local ones.
        if (rest & (shortF | pushForce | forcedRefspec | pushForceWithLease | pushMirror))
            add(Rule::rewritesHistory, toQString(kForcePushReason), range);
        // -d, --delete, :main and --prune delete branches on the remote.
        if (rest & (shortD | pushDelete | deleteRefspec | pushPrune))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"reset") {
        if (rest & resetHard)
            add(Rule::rewritesHistory, toQString(kHardResetReason), range);
    } else if (subcommand == u"branch") {
        if ((rest & shortUpperD) || ((rest & (shortF | branchForce)) && (rest & (shortD | branchDelete))))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"clean") {
        if (rest & (shortF | cleanForce))
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    }
}

}  // namespace quillmoor
