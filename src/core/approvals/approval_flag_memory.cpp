// FlagFinder's memory of what a call sets for the commands after it: variables, aliases,
// the option that expands them, and the files downloads and redirections write.

#include <algorithm>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

using namespace approval_flag_words;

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

// Remembers what a call sets for the commands after it: variables, aliases, the
// option that expands them, and the files downloads write.
void FlagFinder::note(Words words, const ShellSegment& segment, Segments earlier, const ShellText& text,
                      Scope& scope, bool certain) {
    const std::optional<ShellRange> range = segment.range();
    if (!range)
        return;
    noteWritten(words, segment, text);
    // ${NAME:=word} and ${NAME=word} set NAME wherever they are expanded: in the words,
    // the redirections, here-strings and here-documents.
    const auto forgetAssigned = [this](QStringView source) {
        for (qsizetype at = source.indexOf(u"${"); at >= 0; at = source.indexOf(u"${", at + 2)) {
            qsizetype end = at + 2;
            while (end < source.size() && isNameCharacter(source.at(end)))
                ++end;
            qsizetype operation = end;
            if (operation < source.size() && source.at(operation) == u':')
                ++operation;
            if (end > at + 2 && operation < source.size() && source.at(operation) == u'=')
                m_variables.remove(source.sliced(at + 2, end - at - 2).toString());
        }
    };
    forgetAssigned(text.slice(*range));
    for (const ShellInput& input : segment.inputs) {
        if (input.kind != ShellInput::Kind::redirect)
            forgetAssigned(text.slice(input.range));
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
        if (certain && whole && !m_nameReferences && word.substitutions.isEmpty() && sourceEquals >= 0 &&
            text.unit(word.range.end) != u'(' && !shell_expansion::hasExpansion(source.sliced(sourceEquals + 1)) &&
            (m_variables.contains(name) || m_variables.size() < kMaximumRemembered))
            m_variables.insert(name, word.text.sliced(equals + 1));
        else
            m_variables.remove(name);
    };
    // Builtins that set the variables they name (printf -v NAME, read NAME, let NAME=1):
    // every name among their arguments becomes unknown.
    const auto forgetNamed = [&](Words args, bool printf) {
        for (const ShellWord& word : args) {
            QStringView named = word.text;
            if (printf && named.startsWith(u"-v"))
                named = named.sliced(2);
            else if (named.startsWith(u'-') || named.startsWith(u'+'))
                continue;
            qsizetype length = 0;
            while (length < named.size() && isNameCharacter(named.at(length)))
                ++length;
            if (length > 0)
                m_variables.remove(named.first(length).toString());
        }
    };
    if (words.empty()) {
        // for NAME in ...: the loop sets NAME to values the text does not pin down.
        if (segment.words.size() >= 2 && (segment.words.front().text == u"for" || segment.words.front().text == u"select"))
            m_variables.remove(segment.words.at(1).text);
        return;
    }
    if (std::all_of(words.begin(), words.end(), [](const ShellWord& word) { return isAssignment(word.text); })) {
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
    if (isOneOf(first, kDeclarers)) {
        // declare -n, -l, -u, -i and the like change what a value becomes.
        const bool options = std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
            return (word.text.startsWith(u'-') || word.text.startsWith(u'+')) && word.text.size() > 1;
        });
        if (options) {
            m_nameReferences = m_nameReferences || std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
                return isShortOptionWith(word.text, u'n') && word.text.startsWith(u'-');
            });
            forgetNamed(args, false);
            return;
        }
        for (const ShellWord& word : args) {
            if (isAssignment(word.text))
                setVariable(word);
        }
        return;
    }
    if (first == u"unset") {
        for (const ShellWord& word : args)
            m_variables.remove(word.text);
        return;
    }
    if (isOneOf(first, kVariableSetters)) {
        forgetNamed(args, first == u"printf");
        for (std::u16string_view implied : kImpliedVariables)
            m_variables.remove(toQString(implied));
        return;
    }
    if (isOneOf(first, kInputRunners)) {
        // Code run in this shell may set anything.
        m_variables.clear();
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

    // Files a download writes: its output options, its redirections, or a `tee` it
    // feeds.
    const QString name = programName(found.rest.front().text);
    const Words rest = found.rest.subspan(1);
    const Lookup& tables = lookup();
    if (name == u"tee") {
        // The first download of the pipeline is found once for all its segments.
        if (const qsizetype first = firstDownload(earlier, scope); first >= 0) {
            for (const ShellWord& word : rest) {
                if (!word.text.startsWith(u'-'))
                    noteDownload(word.text, text, commandRange(earlier[size_t(first)]).value_or(*range).start);
            }
        }
        return;
    }
    if (!tables.downloaders.contains(name))
        return;
    for (const ShellWord& target : segment.targets)
        noteDownload(target.text, text, range->start);
    // -o FILE, -oFILE, -fsSLo FILE, --output FILE and the like; -O and wget without an
    // output file name the file after the URL.
    const QChar output = name == u"curl" ? u'o' : u'O';
    const QString longOutput = name == u"curl" ? QStringLiteral("--output") : QStringLiteral("--output-document");
    bool named = false;
    bool remoteName = name == u"wget";
    for (size_t i = 0; i < rest.size(); ++i) {
        const QString& word = rest[i].text;
        if (word == longOutput && i + 1 < rest.size()) {
            noteDownload(rest[i + 1].text, text, range->start);
            named = true;
        } else if (word.startsWith(longOutput + u'=')) {
            noteDownload(word.sliced(longOutput.size() + 1), text, range->start);
            named = true;
        } else if (word.startsWith(u'-') && !word.startsWith(u"--") && word.size() > 1) {
            const qsizetype at = word.indexOf(output, 1);
            if (at > 0 && at + 1 < word.size()) {
                noteDownload(word.sliced(at + 1), text, range->start);
                named = true;
            } else if (at > 0 && i + 1 < rest.size()) {
                noteDownload(rest[i + 1].text, text, range->start);
                named = true;
            } else if (name == u"curl" && word.indexOf(u'O', 1) > 0) {
                remoteName = true;
            }
        } else if (word == u"--remote-name") {
            remoteName = true;
        }
    }
    if (!remoteName || named)
        return;
    for (const ShellWord& word : rest) {
        const qsizetype scheme = word.text.indexOf(u"://");
        if (scheme < 0)
            continue;
        QString path = word.text.sliced(scheme + 3);
        path = path.first(std::min({path.size(), path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'),
                                    path.indexOf(u'#') < 0 ? path.size() : path.indexOf(u'#')}));
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash >= 0)
            noteDownload(path.sliced(slash + 1), text, range->start);
    }
}

}  // namespace quillmoor
