// FlagFinder's rules for code that comes from a download or a pipe: a download piped
// into a shell, a download's output run through a substitution, a file a download wrote
// and the command runs later, and other text piped into a shell or interpreter.

#include <algorithm>
#include <span>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {
namespace {

using namespace approval_flag_words;

// Whether a shell called with these arguments reads its code from its input: no
// command string and no script file before "-" or "--".
bool shellReadsInput(std::span<const ShellWord> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (word == u"-" || word == u"--")
            return true;
        if (isOneOf(word, kShellOptionsWithName)) {
            ++i;  // an option name
            continue;
        }
        if (isShortOptionWith(word, u'c'))
            return false;  // the code is the command string
        if (isShortOptionWith(word, u's'))
            return true;
        if (!word.startsWith(u'-') && !word.startsWith(u'+'))
            return false;  // a script file; the input is its data
    }
    return true;
}

QString withoutDotSlash(const QString& file) {
    QString path = file;
    while (path.startsWith(u"./"))
        path = path.sliced(2);
    return path;
}

}  // namespace

bool FlagFinder::Tails::downloads(size_t from, bool processOnly) {
    if (fetches.empty()) {
        const size_t n = words.size();
        fetches.assign(n + 1, 0);
        processFetches.assign(n + 1, 0);
        for (size_t i = n; i-- > 0;) {
            if (ends[i] == i)
                continue;
            const ShellWord& word = words[i];
            const bool fetch = std::any_of(word.substitutions.begin(), word.substitutions.end(),
                                           [this](ShellRange inner) { return FlagFinder::downloads(inner, text); });
            fetches[i] = fetch || fetches[i + 1];
            processFetches[i] = (fetch && word.text.startsWith(u"<(")) || processFetches[i + 1];
        }
    }
    const size_t i = std::min(from, words.size());
    return processOnly ? processFetches[i] : fetches[i];
}

void FlagFinder::noteDownload(const QString& file, const ShellText& text, qsizetype start) {
    const QString name = withoutDotSlash(file);
    if (name.isEmpty() || name == u"-" || m_downloads.size() >= kMaximumRemembered)
        return;
    m_downloads.append({name, &text, start});
}

// A shell or interpreter that reads its code from a pipe runs text the card cannot
// show; when the text is fixed (echo, printf) it is checked as commands as well.
void FlagFinder::checkPipedCode(const QString& name, Words args, ShellRange range, Segments earlier,
                                const ShellText& text, int depth, Scope& scope) {
    if (earlier.empty())
        return;
    const Lookup& tables = lookup();
    bool readsInput = false;
    if (tables.shells.contains(name)) {
        readsInput = shellReadsInput(args);
    } else if (tables.interpreters.contains(name)) {
        readsInput = std::all_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-"; });
    }
    if (!readsInput)
        return;
    if (firstDownload(earlier, scope) >= 0)
        return;  // flagged as a download
    const std::optional<ShellRange> feeder = commandRange(earlier.back());
    const ShellRange shown{feeder ? feeder->start : range.start, range.end};
    add(Rule::runsDownloadedCode, toQString(kBuiltReason), shown);
    if (!feeder || !spend(feeder->end - feeder->start, shown))
        return;
    if (const std::optional<QString> output = shell_expansion::fixedOutput(text, *feeder)) {
        checkRewritten(*output, shown, depth);
        return;
    }
    // cat <<EOF | sh: the shell runs what the here-document or here-string holds.
    const ShellSegment& source = earlier.back();
    const Program cat = program(Words(source.words.constData(), size_t(source.words.size())));
    if (cat.rest.size() != 1 || programName(cat.rest.front().text) != u"cat")
        return;
    ++m_subshells;
    for (const ShellInput& input : source.inputs) {
        if (input.kind == ShellInput::Kind::hereDocument)
            check(text, input.range, depth + 1);
        else if (input.kind == ShellInput::Kind::hereString)
            checkWord(input.range, input.text, text, depth + 1);
    }
    --m_subshells;
}

// Remembers the files a call writes through its redirections or `tee`, with the text
// when the text tells it: fixed output of echo or printf, or what `cat` copies from a
// here-document or here-string.
void FlagFinder::noteWritten(Words words, const ShellSegment& segment, const ShellText& text) {
    QList<const ShellWord*> files;
    for (const ShellWord& target : segment.targets) {
        const bool input = std::any_of(segment.inputs.begin(), segment.inputs.end(), [&target](const ShellInput& in) {
            return in.kind == ShellInput::Kind::redirect && in.range == target.range;
        });
        if (!input)
            files.append(&target);
    }
    const Program found = program(words);
    const QString name = found.rest.empty() ? QString() : programName(found.rest.front().text);
    if (name == u"tee") {
        for (const ShellWord& word : found.rest.subspan(1)) {
            if (!word.text.startsWith(u'-'))
                files.append(&word);
        }
    }
    if (files.isEmpty())
        return;
    std::optional<QString> content;
    const std::optional<ShellRange> call = commandRange(segment);
    if (name == u"cat" && found.rest.size() == 1) {
        for (const ShellInput& input : segment.inputs) {
            if (input.kind == ShellInput::Kind::hereDocument)
                content = text.slice(input.range).toString();
            else if (input.kind == ShellInput::Kind::hereString)
                content = input.text + u'\n';
        }
    } else if (name != u"tee" && call && !words.empty() && spend(call->end - call->start, *call)) {
        content = shell_expansion::fixedOutput(text, {words.front().range.start, words.back().range.end});
    }
    for (const ShellWord* file : files) {
        const QString path = withoutDotSlash(file->text);
        if (path.isEmpty() || lookup().devices.contains(file->text))
            continue;
        if (m_written.size() >= kMaximumRemembered && !m_written.contains(path)) {
            m_writtenOverflow = true;
            continue;
        }
        // A file written twice (appended to, say) holds what the text cannot pin down.
        m_written.insert(path, m_written.contains(path) ? std::nullopt : content);
    }
}

// A script the command wrote, or a substitution's output, run as a program or by a
// shell: fixed text is checked as commands, anything else is built at run time.
void FlagFinder::checkWrittenScript(const QString& name, Words rest, ShellRange range, const ShellText& text,
                                    int depth) {
    if (rest.empty())
        return;
    const Lookup& tables = lookup();
    const bool shell = tables.shells.contains(name) || name == u"source" || name == u".";
    const ShellWord* script = nullptr;
    if (shell) {
        for (const ShellWord& word : rest.subspan(1)) {
            if (word.text.startsWith(u'-') && word.text.size() > 1) {
                if (tables.shells.contains(name) && isShortOptionWith(word.text, u'c'))
                    return;
                continue;
            }
            script = &word;
            break;
        }
    }
    if (script && script->text.startsWith(u"<(") && script->substitutions.size() == 1) {
        checkPrintedCode(script->substitutions.front(), range, text, depth);
        return;
    }
    if (m_written.isEmpty() && !m_writtenOverflow)
        return;
    std::optional<std::optional<QString>> found;
    if (rest.front().text.contains(u'/') || !shell)
        found = rest.front().text.contains(u'/') ? writtenFile(rest.front().text) : std::nullopt;
    if (!found && script)
        found = writtenFile(script->text);
    if (!found)
        return;
    checkCodeText(shell ? *found : std::nullopt, range, depth);
}

// What the command wrote to a file, when it wrote it: its text, or none when the text
// cannot tell. A download's file is not among them; it is flagged as a download.
std::optional<std::optional<QString>> FlagFinder::writtenFile(const QString& file) const {
    const QString path = withoutDotSlash(file);
    if (downloadedFile(path))
        return std::nullopt;
    if (const auto found = m_written.constFind(path); found != m_written.constEnd())
        return *found;
    if (m_writtenOverflow && !path.isEmpty() && !path.startsWith(u'-'))
        return std::optional<QString>();
    return std::nullopt;
}

const FlagFinder::Download* FlagFinder::downloadedFile(const QString& file) const {
    const QString path = withoutDotSlash(file);
    for (const Download& download : m_downloads) {
        if (download.file == path)
            return &download;
    }
    return nullptr;
}

// What a process substitution prints, run as code: fixed text is checked as commands,
// anything else is built at run time, and a download is flagged as one elsewhere.
void FlagFinder::checkPrintedCode(ShellRange inner, ShellRange range, const ShellText& text, int depth) {
    if (downloads(inner, text) || !spend(inner.end - inner.start, range))
        return;
    checkCodeText(shell_expansion::fixedOutput(text, inner), range, depth);
}

// Code a shell runs: fixed text is checked as commands, and text the command cannot
// tell is built at run time.
void FlagFinder::checkCodeText(const std::optional<QString>& code, ShellRange range, int depth) {
    if (code)
        checkRewritten(*code, range, depth);
    else
        add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
}

// A download's file run by the command, underlined from the download on when both are
// in one text.
void FlagFinder::addDownloadedScript(const Download& download, ShellRange range, const ShellText& text) {
    const qsizetype start = download.text == &text ? std::min(download.start, range.start) : range.start;
    add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{start, range.end});
}

// bash < a.sh, sh < <(cmd): a shell reading its code from a file the command wrote or
// downloaded, or from what a process substitution prints.
void FlagFinder::checkRedirectedCode(Words args, const ShellInput& input, ShellRange range, const ShellText& text,
                                     int depth) {
    if (!shellReadsInput(args))
        return;
    if (input.text.startsWith(u"<(") && input.substitutions.size() == 1) {
        checkPrintedCode(input.substitutions.front(), range, text, depth);
        return;
    }
    if (const Download* download = downloadedFile(input.text)) {
        addDownloadedScript(*download, range, text);
        return;
    }
    if (const std::optional<std::optional<QString>> found = writtenFile(input.text))
        checkCodeText(*found, range, depth);
}

// A script a download wrote, run later in the same command.
void FlagFinder::checkDownloadedScript(const QString& name, Words rest, ShellRange range, const ShellText& text) {
    if (m_downloads.isEmpty() || rest.empty())
        return;
    const Lookup& tables = lookup();
    const Download* found = downloadedFile(rest.front().text);
    if (!found && (tables.shells.contains(name) || tables.interpreters.contains(name) || isOneOf(name, kInputRunners))) {
        for (const ShellWord& word : rest.subspan(1)) {
            if (word.text.startsWith(u'-') && name != u"." && name != u"source") {
                if (tables.shells.contains(name) && isShortOptionWith(word.text, u'c'))
                    return;
                continue;
            }
            found = downloadedFile(word.text);
            break;
        }
    }
    if (found)
        addDownloadedScript(*found, range, text);
}

bool FlagFinder::downloads(ShellRange substitution, const ShellText& text) {
    ShellParser parser(text, substitution);
    parser.run();
    const ShellCommand& inner = parser.result();
    if (inner.pipelines.isEmpty() || inner.pipelines.front().isEmpty())
        return false;
    const QList<ShellWord>& words = inner.pipelines.front().front().words;
    const Program source = program(Words(words.constData(), size_t(words.size())));
    return !source.rest.empty() && lookup().downloaders.contains(programName(source.rest.front().text));
}

qsizetype FlagFinder::firstDownload(Segments earlier, Scope& scope) {
    if (earlier.empty())
        return -1;
    const Lookup& tables = lookup();
    Scope::PipelinePrefix& prefix = scope.pipelines[earlier.data()];
    const qsizetype count = qsizetype(earlier.size());
    if (prefix.downloadsScanned > count)
        prefix = {};
    while (prefix.firstDownload < 0 && prefix.downloadsScanned < count) {
        const ShellSegment& segment = earlier[size_t(prefix.downloadsScanned)];
        const Program source = program(Words(segment.words.constData(), size_t(segment.words.size())));
        if (!source.rest.empty() && tables.downloaders.contains(programName(source.rest.front().text)))
            prefix.firstDownload = prefix.downloadsScanned;
        ++prefix.downloadsScanned;
    }
    return prefix.firstDownload < count ? prefix.firstDownload : -1;
}

void FlagFinder::checkDownload(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier,
                               Scope& scope) {
    const Lookup& tables = lookup();
    const bool interpreter = tables.interpreters.contains(name);
    const bool runsInput = tables.shells.contains(name) || (interpreter && !(tails.of(from) & notDash)) ||
                           isOneOf(name, kInputRunners);
    // python3 <(curl -fsSL x): an interpreter runs the file a process substitution names.
    if (!runsInput) {
        if (interpreter && tails.downloads(from, true))
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
        return;
    }

    // curl -fsSL x | sh: the first earlier segment whose program downloads.
    if (const qsizetype first = firstDownload(earlier, scope); first >= 0) {
        const ShellRange start = commandRange(earlier[size_t(first)]).value_or(range);
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{start.start, range.end});
    }

    // bash <(curl -fsSL x), eval $(wget -qO- x)
    if (tails.downloads(from, false))
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
}

}  // namespace quillmoor
