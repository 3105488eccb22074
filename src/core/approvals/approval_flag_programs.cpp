// FlagFinder's reading of one call's words: where its command starts after reserved
// words, the wrappers it goes through to the program it runs (or the command string a
// wrapper hands to a shell), and whether that program's word is a pattern.

#include <algorithm>

#include <QtCore/QStringList>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

using namespace approval_flag_words;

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

FlagFinder::Program FlagFinder::program(Words words) {
    const Lookup& tables = lookup();
    Program result;
    size_t i = commandStart(words);
    while (i < words.size() && isAssignment(words[i].text))
        ++i;
    // The value of an option that takes a shell command.
    const auto takeCommand = [&](const WrapperOption& option, size_t at) {
        if (option.attached)
            result.commandText = *option.attached;
        else if (at + 1 < words.size())
            result.commandWord = &words[at + 1];
    };
    while (i < words.size()) {
        const ShellWord& candidate = words[i];
        const QString name = wrapperName(programName(candidate.text));
        // capsh [options] -- ARGS: the arguments after "--" go to bash (or --shell=).
        if (name == u"capsh") {
            QString shell = QStringLiteral("bash");
            for (size_t k = i + 1; k < words.size(); ++k) {
                const QString& word = words[k].text;
                if (word.startsWith(u"--shell="))
                    shell = word.sliced(8);
                if (word != u"--")
                    continue;
                QString command = singleQuoted(shell);
                for (const ShellWord& argument : words.subspan(k + 1))
                    (command += u' ') += singleQuoted(argument.text);
                result.commandText = command;
                break;
            }
            return result;
        }
        const auto wrapper = tables.prefixes.constFind(name);
        if (wrapper == tables.prefixes.constEnd()) {
            if (!result.admin && name == u"su")
                result.admin = &candidate;
            result.rest = words.subspan(i);
            return result;
        }
        if (!result.admin && isOneOf(name, kAdminWrappers))
            result.admin = &candidate;
        if (name == u"xargs" && !result.xargs)
            result.xargs = QString();
        ++i;
        bool runsProgram = wrapper->runs == Runs::program;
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
                if (option.command)
                    takeCommand(option, i);
                for (const FolderOption& folder : kFolderOptions) {
                    if (name != view(folder.wrapper) ||
                        !((folder.letter && option.letter == QChar(folder.letter)) || option.longName == view(folder.longName)))
                        continue;
                    if (option.attached) {
                        result.folder = words[i];
                        result.folder->text = *option.attached;
                    } else if (i + 1 < words.size()) {
                        result.folder = words[i + 1];
                    }
                }
                // xargs -I R, -iR, --replace[=R]: R in the words stands for an input line.
                if (name == u"xargs" && option.letter == u'I')
                    result.xargs = option.attached ? *option.attached
                                   : i + 1 < words.size() ? words[i + 1].text
                                                          : QString();
                else if (name == u"xargs" && text.startsWith(u"-i"))
                    result.xargs = text.size() > 2 ? text.sliced(2) : QStringLiteral("{}");
                else if (name == u"xargs" && option.longName == u"--replace")
                    result.xargs = text.contains(u'=') ? text.sliced(text.indexOf(u'=') + 1) : QStringLiteral("{}");
                if (option.process)
                    return result;  // it works on a process and runs nothing
                runsProgram = runsProgram || option.program;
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
        // perf runs a program only under the subcommands that take one.
        if (name == u"perf" && (i >= words.size() || !isOneOf(words[i].text, kPerfRunners)))
            return result;
        i = std::min(words.size(), i + wrapper->operands);
        // perf mem record, perf sched record: the second word.
        if (name == u"perf" && i < words.size() && words[i].text == u"record" &&
            !isOneOf(words[i - 1].text, std::span(kPerfRunners).first(3)))
            ++i;
        while (wrapper->optionsAfterOperands && i < words.size() && words[i].text.startsWith(u'-') &&
               words[i].text.size() > 1) {
            if (words[i].text == u"--") {
                ++i;
                break;
            }
            i = std::min(words.size(), i + wrapperOption(*wrapper, words[i].text).words);
        }
        // script [FILE] -c COMMAND: GNU getopt takes options after the operands, so the
        // command option of a wrapper that runs nothing else may come anywhere before "--".
        if (wrapper->runs == Runs::nothing && !result.commandWord && !result.commandText) {
            for (size_t k = i; k < words.size();) {
                const QString& word = words[k].text;
                if (word == u"--")
                    break;
                if (!word.startsWith(u'-') || word.size() == 1) {
                    ++k;
                    continue;
                }
                const WrapperOption option = wrapperOption(*wrapper, word);
                if (option.command) {
                    takeCommand(option, k);
                    break;
                }
                k += option.words;
            }
        }
        // flock FILE -c COMMAND, sg GROUP -c COMMAND: the option follows the operand.
        if (!result.commandWord && !result.commandText && i < words.size() && words[i].text.startsWith(u'-') &&
            words[i].text.size() > 1) {
            const WrapperOption option = wrapperOption(*wrapper, words[i].text);
            if (option.command)
                takeCommand(option, i);
        }
        if (result.commandWord || result.commandText)
            return result;
        if (wrapper->runs == Runs::nothing) {
            if (name == u"script") {
                result.readsInput = true;
                result.rest = words.subspan(std::distance(words.data(), &candidate), 1);
            }
            return result;
        }
        if (!runsProgram) {
            // watch and sg hand the words after their operands to `sh -c`.
            if (i + 1 == words.size()) {
                result.commandWord = &words[i];
            } else if (i < words.size()) {
                QStringList texts;
                for (const ShellWord& word : words.subspan(i))
                    texts.append(word.text);
                result.commandText = texts.join(u' ');
            }
            return result;
        }
    }
    return result;
}

// Whether a word's source holds a pattern the shell matches against file names: an
// unquoted `*` or `?`, a bracket expression, or an extended pattern such as @(...).
bool FlagFinder::isPattern(QStringView source) {
    bool bracket = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == u'\'') {
            const qsizetype close = source.indexOf(u'\'', i + 1);
            i = close < 0 ? source.size() : close;
        } else if (c == u'"') {
            // Inside double quotes nothing is a pattern; a backslash escapes the quote.
            ++i;
            while (i < source.size() && source.at(i) != u'"')
                i += source.at(i) == u'\\' ? 2 : 1;
        } else if (c == u'$') {
            // $?, $* and ${...} name parameters.
            if (i + 1 < source.size() && source.at(i + 1) == u'{') {
                const qsizetype close = source.indexOf(u'}', i);
                i = close < 0 ? source.size() : close;
            } else {
                ++i;
            }
        } else if (c == u'*' || c == u'?') {
            return true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u']' && bracket) {
            return true;
        } else if ((c == u'@' || c == u'+' || c == u'!') && i + 1 < source.size() && source.at(i + 1) == u'(') {
            return true;
        }
    }
    return false;
}

bool FlagFinder::opensCase(Words words) {
    for (const ShellWord& word : words) {
        if (word.range.end - word.range.start != word.text.size())
            return false;
        if (word.text == u"case")
            return true;
        if (!isOneOf(word.text, kCommandPrefixWords))
            return false;
    }
    return false;
}

bool FlagFinder::isCasePattern(const ShellCommand& command, qsizetype at, const ShellText& text, qsizetype end) {
    const QList<ShellSegment>& pipeline = command.pipelines.at(at);
    const std::optional<ShellRange> first = pipeline.front().range();
    const std::optional<ShellRange> last = pipeline.back().range();
    if (!first || !last)
        return false;
    // A pattern list ends at its ")".
    qsizetype after = last->end;
    while (after < end && isLineBlank(text.unit(after)))
        ++after;
    if (after >= end || text.unit(after) != u')')
        return false;
    qsizetype before = first->start - 1;
    while (before >= 0 && isLineBlank(text.unit(before)))
        --before;
    if (before >= 0 && text.unit(before) == u'(') {
        // (a): the optional parenthesis before a pattern.
        --before;
        while (before >= 0 && isLineBlank(text.unit(before)))
            --before;
    }
    // The first pattern after the `in` that ends a case header (on a line of its own, or
    // after "(").
    if (at > 0) {
        const QList<ShellSegment>& header = command.pipelines.at(at - 1);
        const QList<ShellWord>& words = header.front().words;
        if (header.size() == 1 && !words.isEmpty() && words.back().text == u"in" &&
            words.back().range.end - words.back().range.start == 2 &&
            opensCase(Words(words.constData(), size_t(words.size()))) && before == words.back().range.end - 1)
            return true;
    }
    if (before >= 1 && text.unit(before) == u'&')
        return text.unit(before - 1) == u';';
    return before >= 1 && text.unit(before) == u';' && text.unit(before - 1) == u';';
}

}  // namespace quillmoor
