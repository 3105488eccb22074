// FlagFinder's rules for code that a shell or interpreter reads, from any producer: a
// pipe (whatever command or group of commands feeds it), a here-string or here-document,
// a descriptor `exec` opened, a coprocess, a process substitution it reads or is written
// into, and a file any writing program wrote. Code whose text the command fixes is
// checked as commands, a download is flagged as one, and anything else as built at run
// time.

#include <algorithm>
#include <span>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {
namespace {

using namespace approval_flag_words;

// How far a reader's input is followed back through pipes, copies and groups, and the
// work each step costs at least.
constexpr int kMaximumHops = 8;
constexpr qsizetype kFollowWork = 16;
// Most pipelines of a group whose output is gathered, and most looked through for the
// word that opens it.
constexpr qsizetype kMaximumGroupPipelines = 64;

QString withoutDotSlash(const QString& file) {
    QString path = file;
    while (path.startsWith(u"./"))
        path = path.sliced(2);
    return path;
}

// The descriptor that /dev/stdin, /dev/fd/N or /proc/self/fd/N names, or -1.
int namedDescriptor(const QString& file) {
    if (isOneOf(file, kInputFiles))
        return 0;
    for (std::u16string_view folder : kDescriptorFolders) {
        if (!file.startsWith(view(folder)))
            continue;
        bool ok = false;
        const int number = file.sliced(qsizetype(folder.size())).toInt(&ok);
        return ok && number >= 0 ? number : -1;
    }
    return -1;
}

const Interpreter* interpreterNamed(const QString& name) {
    for (const Interpreter& interpreter : kInterpreterOptions) {
        if (name == view(interpreter.name))
            return &interpreter;
    }
    return nullptr;
}

bool plainWord(const ShellWord& word) {
    return word.range.end - word.range.start == word.text.size();
}

// Where a call takes its code: nowhere (a command string, or code given by an option),
// its input, or a script operand.
struct Reader {
    enum class Kind : quint8 { none, input, script };
    Kind kind = Kind::none;
    const ShellWord* script = nullptr;
    // The word that holds the code an option gives (python -c, perl -e, node --eval).
    const ShellWord* code = nullptr;
};

// The word holding an option's value: the rest of the word when there is one, else the
// next word.
const ShellWord* interpreterOptionValue(std::span<const ShellWord> args, size_t at, bool attached) {
    if (attached)
        return &args[at];
    return at + 1 < args.size() ? &args[at + 1] : nullptr;
}

// A shell reads its input unless a command string (-c) or a script operand gives the
// code; -s, "-" and no operand at all leave it reading its input.
Reader shellReader(std::span<const ShellWord> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (word == u"-")
            return {Reader::Kind::input};
        if (word == u"--")
            return i + 1 < args.size() ? Reader{Reader::Kind::script, &args[i + 1]} : Reader{Reader::Kind::input};
        if (isOneOf(word, kShellOptionsWithName)) {
            ++i;  // an option name
            continue;
        }
        if (isShortOptionWith(word, u'c'))
            return {};
        if (isShortOptionWith(word, u's'))
            return {Reader::Kind::input};
        if (word.startsWith(u'-') || word.startsWith(u'+'))
            continue;
        return {Reader::Kind::script, &args[i]};
    }
    return {Reader::Kind::input};
}

// An interpreter reads its input unless an option gives the code (python -c, perl -e,
// node --eval) or a module, or a script operand follows its options.
Reader interpreterReader(const Interpreter& table, std::span<const ShellWord> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (word == u"-")
            return {Reader::Kind::input};
        if (word == u"--")
            return i + 1 < args.size() ? Reader{Reader::Kind::script, &args[i + 1]} : Reader{Reader::Kind::input};
        if (word.startsWith(u"--")) {
            const qsizetype equals = word.indexOf(u'=');
            const QStringView name = QStringView(word).first(equals < 0 ? word.size() : equals);
            if (isOneOf(name, table.longCode)) {
                Reader reader;
                if (name == u"--eval" || name == u"--print")
                    reader.code = interpreterOptionValue(args, i, equals >= 0);
                return reader;
            }
            if (isOneOf(name, table.longWithValue) && equals < 0)
                ++i;
            continue;
        }
        if (word.startsWith(u'-') && word.size() > 1) {
            for (qsizetype k = 1; k < word.size(); ++k) {
                const char16_t letter = word.at(k).unicode();
                if (table.shortCode.contains(letter)) {
                    // -m names a module and node's -c checks a script: neither is code.
                    Reader reader;
                    if (letter != u'm' && !(table.name == u"node" && letter == u'c'))
                        reader.code = interpreterOptionValue(args, i, k + 1 < word.size());
                    return reader;
                }
                if (table.shortWithValue.contains(letter)) {
                    if (k + 1 == word.size())
                        ++i;  // the value is the next word
                    break;
                }
            }
            continue;
        }
        return {Reader::Kind::script, &args[i]};
    }
    return {Reader::Kind::input};
}

// Whether a call reads code on its input: a shell or interpreter without a script, or
// one whose script names its input, or `source /dev/stdin`.
bool readsCodeFromInput(const QString& name, std::span<const ShellWord> args) {
    Reader reader;
    if (lookup().shells.contains(name))
        reader = shellReader(args);
    else if (const Interpreter* interpreter = interpreterNamed(name))
        reader = interpreterReader(*interpreter, args);
    else if ((name == u"source" || name == u".") && !args.empty())
        reader = {Reader::Kind::script, &args.front()};
    return reader.kind == Reader::Kind::input ||
           (reader.kind == Reader::Kind::script && namedDescriptor(reader.script->text) == 0);
}

ShellRange hull(ShellRange a, ShellRange b) {
    return {std::min(a.start, b.start), std::max(a.end, b.end)};
}

// The shell commands of a makefile: its recipe lines (after a tab, without the @, - and
// + that only tell make how to run them) and what follows ";" on a rule's line.
QString makefileRecipes(const QString& makefile) {
    QStringList recipes;
    for (const QString& line : makefile.split(u'\n')) {
        QStringView recipe;
        if (line.startsWith(u'\t')) {
            recipe = QStringView(line).sliced(1);
        } else if (const qsizetype colon = line.indexOf(u':'); colon > 0 && !line.startsWith(u'#')) {
            const qsizetype semicolon = line.indexOf(u';', colon);
            if (semicolon < 0 || line.sliced(colon, semicolon - colon).contains(u'='))
                continue;
            recipe = QStringView(line).sliced(semicolon + 1);
        }
        recipe = recipe.trimmed();
        while (!recipe.isEmpty() && (recipe.front() == u'@' || recipe.front() == u'-' || recipe.front() == u'+'))
            recipe = recipe.sliced(1).trimmed();
        if (!recipe.isEmpty())
            recipes.append(recipe.toString());
    }
    return recipes.join(u'\n');
}

}  // namespace

FlagFinder::Code FlagFinder::Code::kept() const {
    Code code = *this;
    code.place = nullptr;
    code.word = false;
    // Kept text is run later by itself; only a download is underlined from where it starts.
    code.piped = false;
    if (kind != Kind::downloaded)
        code.source.reset();
    return code;
}

// Downloaded code taints all of it; text the command cannot tell makes all of it unknown.
FlagFinder::Code FlagFinder::Code::followedBy(const Code& next) const {
    if (kind == Kind::downloaded)
        return *this;
    if (next.kind == Kind::downloaded || kind == Kind::unknown)
        return next.kind == Kind::downloaded ? next : *this;
    if (next.kind == Kind::unknown)
        return next;
    if (next.kind == Kind::none)
        return *this;
    if (kind == Kind::none)
        return next;
    return fixed(text + next.text);
}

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

bool FlagFinder::downloads(ShellRange substitution, const ShellText& text) {
    if (const std::optional<QString> decoded = shell_expansion::backquoteBody(text, substitution)) {
        const ShellText body(*decoded);
        return downloads(body.whole(), body);
    }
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

// bash <(curl -fsSL x), eval $(wget -qO- x): a substitution among the arguments of a
// call that runs code starts with a download.
void FlagFinder::checkDownload(const QString& name, Tails& tails, size_t from, ShellRange range) {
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
    if (tails.downloads(from, false))
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
}

void FlagFinder::checkCodeReaders(const QString& name, const Program& found, const Call& call, int depth,
                                  Scope& scope) {
    const Lookup& tables = lookup();
    const Words rest = found.rest;
    const Words args = rest.subspan(1);
    bool shell = tables.shells.contains(name);
    const bool sourcing = name == u"source" || name == u".";
    Reader reader;
    if (shell && found.xargs) {
        // xargs hands its input to the shell: as the command string when -c has none
        // after it, or in place of the replace string inside it.
        for (size_t i = 0; i < args.size(); ++i) {
            if (!isShortOptionWith(args[i].text, u'c'))
                continue;
            const ShellWord* command = nullptr;
            for (size_t k = i + 1; k < args.size() && !command; ++k) {
                if (isOneOf(args[k].text, kShellOptionsWithName))
                    ++k;
                else if (!args[k].text.startsWith(u'-') || args[k].text == u"-")
                    command = &args[k];
            }
            if (!command || (!found.xargs->isEmpty() && command->text.contains(*found.xargs))) {
                Code code = inputOf(call, scope, 0);
                code.piped = code.kind != Code::Kind::none;
                runCode(code, call, true, depth);
            }
            return;
        }
    }
    if (shell) {
        reader = shellReader(args);
    } else if (const Interpreter* interpreter = interpreterNamed(name)) {
        reader = interpreterReader(*interpreter, args);
        if (const ShellWord* codeWord = reader.code) {
            // python3 -c "$(curl …)": the code is a download's output; with xargs -I,
            // the input line stands in the code.
            if (std::any_of(codeWord->substitutions.begin(), codeWord->substitutions.end(),
                            [&call](ShellRange inner) { return downloads(inner, *call.text); })) {
                add(Rule::runsDownloadedCode, toQString(kDownloadReason), call.range);
            } else if (found.xargs && !found.xargs->isEmpty() && codeWord->text.contains(*found.xargs)) {
                Code code = inputOf(call, scope, 0);
                code.piped = code.kind != Code::Kind::none;
                runCode(code, call, false, depth);
            }
            return;
        }
    } else if (sourcing) {
        const size_t at = !args.empty() && args.front().text == u"--" ? 1 : 0;
        if (at < args.size())
            reader = {Reader::Kind::script, &args[at]};
    } else if (isOneOf(name, kQueuedShells)) {
        // at and batch read shell commands on their input, or from -f FILE; -l, -r, -d
        // and -c list, remove or print jobs.
        reader = {Reader::Kind::input};
        for (size_t i = 0; i < args.size(); ++i) {
            const QString& word = args[i].text;
            if (!word.startsWith(u'-') || word == u"-" || word == u"--")
                continue;
            if (word.contains(u'l') || word.contains(u'r') || word.contains(u'd') || word.contains(u'c'))
                return;
            if (word.contains(u'f'))
                reader = i + 1 < args.size() ? Reader{Reader::Kind::script, &args[i + 1]} : Reader{};
        }
        shell = true;
    } else if (name == u"make" || name == u"gmake") {
        // make runs the recipes of its makefile through the shell: one from its input
        // (-f -), or one the command wrote or downloaded.
        std::optional<Code> makefile;
        bool named = false;
        for (size_t i = 0; i < args.size() && !makefile; ++i) {
            const QString& word = args[i].text;
            std::optional<QString> file;
            if ((word == u"-f" || word == u"--file" || word == u"--makefile") && i + 1 < args.size())
                file = args[++i].text;
            else if (word.startsWith(u"--file=") || word.startsWith(u"--makefile="))
                file = word.sliced(word.indexOf(u'=') + 1);
            else if (word.startsWith(u"-f") && word.size() > 2)
                file = word.sliced(2);
            if (!file)
                continue;
            named = true;
            if (*file == u"-")
                makefile = inputOf(call, scope, 0);
            else
                makefile = writtenFile(*file);
        }
        for (const QString& file : {QStringLiteral("GNUmakefile"), QStringLiteral("makefile"), QStringLiteral("Makefile")}) {
            if (!named && !makefile)
                makefile = writtenFile(file);
        }
        if (!makefile)
            return;
        Code code = *makefile;
        if (code.kind == Code::Kind::fixed) {
            code.text = makefileRecipes(code.text);
            code.place = nullptr;
        }
        runCode(code, call, true, depth);
        return;
    } else if (name == u"script" && found.readsInput) {
        reader = {Reader::Kind::input};
        shell = true;
    } else if (name == u"run-parts") {
        // run-parts DIR runs every program in the folder: those the command wrote there
        // hold what it wrote.
        QString folder;
        for (const ShellWord& word : args) {
            if (word.text == u"--test" || word.text == u"--list")
                return;
            if (!word.text.startsWith(u'-') && folder.isEmpty())
                folder = withoutDotSlash(word.text);
        }
        if (folder.isEmpty() || !spend(m_files.size(), call.range))
            return;
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
            if (it.key().startsWith(prefix)) {
                runCode(it->kind == Code::Kind::downloaded ? *it : Code::unknown(), call, true, depth);
                return;
            }
        }
        return;
    } else {
        // A file the command wrote or downloaded, run as a program: its first line picks
        // what runs it, so its text counts as built at run time unless it was downloaded.
        const QString& program = rest.front().text;
        if (const std::optional<Code> code = writtenFile(program);
            code && (code->kind == Code::Kind::downloaded || program.contains(u'/')))
            runCode(code->kind == Code::Kind::downloaded ? *code : Code::unknown(), call, true, depth);
        return;
    }
    Code code;
    if (reader.kind == Reader::Kind::none) {
        return;
    } else if (reader.kind == Reader::Kind::input) {
        code = inputOf(call, scope, 0);
    } else if (const ShellWord& script = *reader.script; script.text.startsWith(u"<(") && script.substitutions.size() == 1) {
        code = printedCode(script.substitutions.front(), *call.text, call.range);
        if (code.kind == Code::Kind::downloaded)
            return;  // flagged with the call's arguments
    } else if (const int descriptor = namedDescriptor(script.text); descriptor >= 0) {
        code = descriptorCode(descriptor, call, scope, 0);
    } else if (const std::optional<Code> written = writtenFile(script.text)) {
        code = *written;
    } else if (script.text == u"{}" && (found.xargs || name != programName(call.segment->words.value(0).text))) {
        // find -exec sh {} and xargs -I{} sh {} run the files they find: one the command
        // downloaded may be among them.
        if (spend(m_files.size(), call.range)) {
            for (const Code& file : std::as_const(m_files)) {
                if (file.kind == Code::Kind::downloaded) {
                    code = file;
                    break;
                }
            }
        }
    }
    runCode(code, call, shell || sourcing, depth);
}

// Code run by a shell (or another reader): fixed text is checked as commands, a
// download flagged as one, and text it builds at run time flagged as such. Text a pipe
// hands over is flagged as built at run time as well, as the card cannot show it whole.
// An interpreter's code is flagged only when it comes through a pipe or a download.
void FlagFinder::runCode(const Code& code, const Call& call, bool shell, int depth) {
    ShellRange shown = call.range;
    if (code.source && code.sourceText == call.text)
        shown = hull(shown, *code.source);
    switch (code.kind) {
    case Code::Kind::none:
        return;
    case Code::Kind::downloaded:
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), shown);
        return;
    case Code::Kind::unknown:
        if (shell || code.piped)
            add(Rule::runsDownloadedCode, toQString(kBuiltReason), shown);
        return;
    case Code::Kind::fixed:
        break;
    }
    if (code.piped)
        add(Rule::runsDownloadedCode, toQString(kBuiltReason), shown);
    if (!shell)
        return;  // another language's code is not read as commands
    if (!code.place) {
        checkRewritten(code.text, shown, depth);
        return;
    }
    if (code.word) {
        checkWord(code.range, code.text, *code.place, depth + 1);
        return;
    }
    // A here-document's body, in the shell that reads it.
    const ShellState saved = m_shell;
    ++m_subshells;
    check(*code.place, code.range, depth + 1);
    --m_subshells;
    m_shell = saved;
}

// What a call reads on its standard input: its own redirections, else the pipe (from the
// command or the group before it), else what `exec` gave the shell.
FlagFinder::Code FlagFinder::inputOf(const Call& call, Scope& scope, int hops) {
    // Following code back is work like any other; past the budget it is unknown.
    if (hops > kMaximumHops || !spend(kFollowWork, call.range))
        return Code::unknown();
    const ShellSegment& segment = *call.segment;
    if (std::optional<Code> redirected = inputFrom(segment, segment.inputs.size(), 0, call, scope, hops))
        return *redirected;
    return pipedInput(call, scope, hops);
}

FlagFinder::Code FlagFinder::pipedInput(const Call& call, Scope& scope, int hops) {
    const ShellSegment& segment = *call.segment;
    // A coprocess reads what later commands write to its descriptor.
    if (!segment.words.isEmpty() && segment.words.front().text == u"coproc" && plainWord(segment.words.front()))
        return Code::unknown();
    const ShellCommand& command = *call.command;
    const ShellPlace place = command.places.value(call.pipeline);
    const bool first = call.pipeline >= 0 && call.pipeline < command.pipelines.size() &&
                       &command.pipelines.at(call.pipeline).front() == call.segment;
    Code code;
    ShellRange from;
    if (!call.earlier.empty()) {
        if (const qsizetype download = firstDownload(call.earlier, scope); download >= 0) {
            code.kind = Code::Kind::downloaded;
            from = commandRange(call.earlier[size_t(download)]).value_or(call.range);
        } else {
            const ShellSegment& last = call.earlier.back();
            const Words lastWords(last.words.constData(), size_t(last.words.size()));
            const bool closes = !lastWords.empty() && isOneOf(lastWords.front().text, kCompoundClosers) &&
                                plainWord(lastWords.front()) && commandStart(lastWords) == lastWords.size();
            // The closing word starts the pipeline: the group before it feeds the pipe.
            const bool opensPipeline = call.earlier.size() == 1 &&
                                       call.earlier.data() == command.pipelines.at(call.pipeline).constData();
            const qsizetype opening = closes && opensPipeline ? groupOpening(command, call.pipeline, call.range) : -1;
            if (opening >= 0) {
                // { ...; } | sh, if ...; fi | sh, while ...; done | sh
                code = outputOfGroup(command, opening, call.pipeline, *call.text, scope, hops + 1);
                from = command.pipelines.at(opening).front().range().value_or(call.range);
            } else {
                const Call producer{call.command, call.pipeline, &last, call.earlier.first(call.earlier.size() - 1),
                                    call.text, commandRange(last).value_or(call.range)};
                code = outputOf(producer, scope, hops + 1);
                from = producer.range;
            }
        }
    } else if (first && place.fedFrom >= 0 && place.fedTo <= call.pipeline) {
        // (echo ls) | sh
        code = outputOfGroup(command, place.fedFrom, place.fedTo, *call.text, scope, hops + 1);
        from = {place.feedStart, place.feedStart + 1};
    } else {
        return m_shell.descriptors.value(0);  // what `exec <` gave the shell, or nothing
    }
    code.piped = true;
    code.source = from;
    code.sourceText = call.text;
    return code;
}

std::optional<FlagFinder::Code> FlagFinder::inputFrom(const ShellSegment& segment, qsizetype before, int descriptor,
                                                      const Call& call, Scope& scope, int hops) {
    const ShellText& text = *call.text;
    const auto fetches = [&text](const ShellInput& input) {
        return std::any_of(input.substitutions.begin(), input.substitutions.end(),
                           [&text](ShellRange inner) { return downloads(inner, text); });
    };
    // The redirections apply left to right: the last one of the descriptor counts.
    for (qsizetype i = std::min(before, segment.inputs.size()) - 1; i >= 0; --i) {
        const ShellInput& input = segment.inputs.at(i);
        if (input.descriptor != descriptor)
            continue;
        Code code;
        switch (input.kind) {
        case ShellInput::Kind::hereString:
            if (fetches(input)) {
                code.kind = Code::Kind::downloaded;
                code.source = input.range;  // a here-string is underlined with the command
                code.sourceText = call.text;
                return code;
            }
            code = Code::fixed(input.text);
            code.place = call.text;
            code.range = input.range;
            code.word = true;
            return code;
        case ShellInput::Kind::hereDocument:
            if (fetches(input))
                return Code::of(Code::Kind::downloaded);  // a body stands on lines of its own
            code = Code::fixed(text.slice(input.range).toString());
            code.place = call.text;
            code.range = input.range;
            return code;
        case ShellInput::Kind::redirect:
            if (input.text.startsWith(u"<(") && input.substitutions.size() == 1)
                return printedCode(input.substitutions.front(), text, call.range);
            if (const int named = namedDescriptor(input.text); named >= 0) {
                if (std::optional<Code> opened = inputFrom(segment, i, named, call, scope, hops))
                    return opened;
                return named == 0 ? pipedInput(call, scope, hops) : m_shell.descriptors.value(named);
            }
            return writtenFile(input.text).value_or(Code{});  // a file it did not write: nothing of its own
        case ShellInput::Kind::duplicate: {
            if (input.text == u"-")
                return Code{};
            bool ok = false;
            const int from = input.text.toInt(&ok);
            if (!ok)
                return Code::unknown();  // <&$fd
            if (std::optional<Code> opened = inputFrom(segment, i, from, call, scope, hops))
                return opened;
            return from == 0 ? pipedInput(call, scope, hops) : m_shell.descriptors.value(from);
        }
        }
    }
    return std::nullopt;
}

FlagFinder::Code FlagFinder::descriptorCode(int descriptor, const Call& call, Scope& scope, int hops) {
    if (descriptor == 0)
        return inputOf(call, scope, hops + 1);
    const ShellSegment& segment = *call.segment;
    return inputFrom(segment, segment.inputs.size(), descriptor, call, scope, hops)
        .value_or(m_shell.descriptors.value(descriptor));
}

// What a call prints on its standard output, as far as the text tells.
FlagFinder::Code FlagFinder::outputOf(const Call& call, Scope& scope, int hops) {
    Code code = Code::unknown();
    const ShellSegment& segment = *call.segment;
    const Words all(segment.words.constData(), size_t(segment.words.size()));
    const Words words = all.subspan(std::min(all.size(), commandStart(all)));
    const Program found = program(words);
    if (hops > kMaximumHops || !spend(kFollowWork, call.range)) {
        // too far back, or past the budget: unknown
    } else if (words.empty()) {
        // Reserved words alone print nothing, but the word that closes a compound command,
        // or the redirections after parentheses, stand for what the commands inside print.
        const ShellCommand& command = *call.command;
        const bool valid = call.pipeline >= 0 && call.pipeline < command.pipelines.size();
        const ShellPlace place = command.places.value(call.pipeline);
        const bool closes = valid && !all.empty() && plainWord(all.front()) &&
                            isOneOf(all.front().text, kCompoundClosers) &&
                            &command.pipelines.at(call.pipeline).front() == call.segment;
        if (closes) {
            const qsizetype opening = groupOpening(command, call.pipeline, call.range);
            code = opening >= 0 ? outputOfGroup(command, opening, call.pipeline, *call.text, scope, hops + 1)
                                : Code::unknown();
        } else if (valid && place.closedFrom >= 0 && &command.pipelines.at(call.pipeline).front() == call.segment) {
            code = outputOfGroup(command, place.closedFrom, place.closedTo, *call.text, scope, hops + 1);
        } else {
            code = Code::fixed({});
        }
    } else if (found.split || found.commandWord || found.commandText) {
        // a command string: unknown
    } else if (found.rest.empty()) {
        if (std::all_of(words.begin(), words.end(), [](const ShellWord& word) { return isAssignment(word.text); }))
            code = Code::fixed({});
    } else {
        const QString name = programName(found.rest.front().text);
        const ShellRange range{found.rest.front().range.start, found.rest.back().range.end};
        if (lookup().downloaders.contains(name)) {
            code.kind = Code::Kind::downloaded;
        } else if (isOneOf(name, kSilentPrograms)) {
            code = Code::fixed({});
        } else if (!spend(range.end - range.start, call.range)) {
            // past the budget: unknown
        } else if (const std::optional<QString> printed = shell_expansion::fixedOutput(*call.text, range)) {
            code = Code::fixed(*printed);
        } else if (name == u"cat" || name == u"tee") {
            // cat copies its files (or its input) and tee its input.
            QList<const ShellWord*> files;
            for (const ShellWord& word : found.rest.subspan(1)) {
                if (!word.text.startsWith(u'-'))
                    files.append(&word);
            }
            if (name == u"tee" || files.isEmpty()) {
                code = inputOf(call, scope, hops + 1);
            } else {
                code = Code::fixed({});
                for (const ShellWord* file : files) {
                    Code copied = fileCode(file->text, call, scope, hops + 1);
                    // A file the command did not write holds text the card cannot show.
                    code = code.followedBy(copied.kind == Code::Kind::none ? Code::unknown() : copied);
                }
            }
        }
    }
    if (!code.source) {
        code.source = call.range;
        code.sourceText = call.text;
    }
    return code;
}

// What a group of commands prints: the output of the last command of each pipeline.
FlagFinder::Code FlagFinder::outputOfGroup(const ShellCommand& command, qsizetype from, qsizetype to,
                                           const ShellText& text, Scope& scope, int hops) {
    if (hops > kMaximumHops || to - from > kMaximumGroupPipelines)
        return Code::unknown();
    Code all = Code::fixed({});
    for (qsizetype at = std::max<qsizetype>(0, from); at < std::min(to, command.pipelines.size()); ++at) {
        const QList<ShellSegment>& pipeline = command.pipelines.at(at);
        const ShellSegment& last = pipeline.back();
        const std::optional<ShellRange> range = commandRange(last);
        if (!range)
            continue;
        const Call member{&command, at, &last, Segments(pipeline.constData(), size_t(pipeline.size() - 1)), &text,
                          *range};
        all = all.followedBy(outputOf(member, scope, hops + 1));
        if (all.kind != Code::Kind::fixed)
            break;
    }
    return all;
}

// The pipeline whose first words open the compound command that the closing word at the
// start of pipeline `closing` ends, or -1.
qsizetype FlagFinder::groupOpening(const ShellCommand& command, qsizetype closing, ShellRange range) {
    int open = 1;
    for (qsizetype at = closing - 1; at >= 0 && closing - at <= kMaximumGroupPipelines; --at) {
        if (!spend(kFollowWork, range))
            return -1;
        const QList<ShellWord>& words = command.pipelines.at(at).front().words;
        qsizetype reserved = 0;
        while (reserved < words.size() && plainWord(words.at(reserved)) &&
               (isOneOf(words.at(reserved).text, kCommandPrefixWords) || isOneOf(words.at(reserved).text, kGroupOpeners)))
            ++reserved;
        for (qsizetype i = reserved - 1; i >= 0; --i) {
            if (isOneOf(words.at(i).text, kCompoundClosers))
                ++open;
            else if (isOneOf(words.at(i).text, kGroupOpeners) && --open == 0)
                return at;
        }
    }
    return -1;
}

// What a file holds when a call reads it: its own input or descriptor, or what the
// command wrote to it.
FlagFinder::Code FlagFinder::fileCode(const QString& file, const Call& call, Scope& scope, int hops) {
    if (const int descriptor = namedDescriptor(file); descriptor >= 0)
        return descriptorCode(descriptor, call, scope, hops);
    return writtenFile(file).value_or(Code{});
}

// What a process substitution prints: fixed text, a download, or text built at run time.
FlagFinder::Code FlagFinder::printedCode(ShellRange inner, const ShellText& text, ShellRange range) {
    if (downloads(inner, text))
        return Code::of(Code::Kind::downloaded);
    if (!spend(inner.end - inner.start, range))
        return Code::unknown();
    if (const std::optional<QString> printed = shell_expansion::fixedOutput(text, inner))
        return Code::fixed(*printed);
    return Code::unknown();
}

// tee >(sh), echo x > >(sh), curl -o >(sh): a process substitution that reads code is
// written what the call writes there.
void FlagFinder::checkProcessWriters(const Call& call, const QString& name, Words rest, int depth, Scope& scope) {
    const ShellText& text = *call.text;
    const Lookup& tables = lookup();
    const auto examine = [&](const ShellWord& word, bool target, bool outputValue) {
        if (!word.text.startsWith(u">(") || word.substitutions.size() != 1)
            return;
        const ShellRange inner = word.substitutions.front();
        if (!spend(inner.end - inner.start, call.range))
            return;
        ShellParser parser(text, inner);
        parser.run();
        const ShellCommand& command = parser.result();
        if (command.pipelines.isEmpty() || command.pipelines.front().isEmpty())
            return;
        const QList<ShellWord>& readerWords = command.pipelines.front().front().words;
        const Words all(readerWords.constData(), size_t(readerWords.size()));
        const Program reader = program(all.subspan(std::min(all.size(), commandStart(all))));
        if (reader.rest.empty())
            return;
        const QString readerName = programName(reader.rest.front().text);
        if (!readsCodeFromInput(readerName, reader.rest.subspan(1)))
            return;
        Code code;
        if (target)
            code = outputOf(call, scope, 0);
        else if (name == u"tee")
            code = inputOf(call, scope, 0);
        else if (outputValue)
            code.kind = Code::Kind::downloaded;
        else
            code = Code::unknown();
        code.piped = true;
        if (!code.source || code.sourceText != call.text) {
            code.source = call.range;
            code.sourceText = call.text;
        }
        Call into = call;
        into.range = hull(call.range, word.range);
        runCode(code, into, tables.shells.contains(readerName) || readerName == u"source" || readerName == u".",
                depth);
    };
    for (const ShellWord& target : call.segment->targets)
        examine(target, true, false);
    const bool downloader = tables.downloaders.contains(name);
    const QChar output = name == u"curl" ? u'o' : u'O';
    for (size_t i = 1; i < rest.size(); ++i) {
        const QString& before = rest[i - 1].text;
        const bool outputValue = downloader && i > 1 &&
                                 (before == u"--output" || before == u"--output-document" ||
                                  (before.startsWith(u'-') && !before.startsWith(u"--") && before.endsWith(output)));
        examine(rest[i], false, outputValue);
    }
}

// Remembers the files a call writes: through its redirections (its output), tee (its
// input), dd of= (its input or if=), cp, install, mv and ln (their source), and a
// download's output options.
void FlagFinder::noteWritten(Words words, const ShellSegment& segment, const Call& call, Scope& scope) {
    std::optional<Code> output;
    for (const ShellWord& target : segment.targets) {
        const bool input = std::any_of(segment.inputs.begin(), segment.inputs.end(), [&target](const ShellInput& in) {
            return in.kind == ShellInput::Kind::redirect && in.range == target.range;
        });
        if (input || target.text.startsWith(u">(") || lookup().devices.contains(target.text))
            continue;
        if (!output)
            output = outputOf(call, scope, 0);
        // A file written twice (appended to, say) holds what the text cannot pin down.
        noteFile(target.text, m_files.contains(withoutDotSlash(target.text)) ? Code::unknown() : *output);
    }
    const Program found = program(words);
    if (found.rest.empty())
        return;
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"tee") {
        const Code input = inputOf(call, scope, 0);
        for (const ShellWord& word : args) {
            if (!word.text.startsWith(u'-'))
                noteFile(word.text, input);
        }
    } else if (name == u"dd") {
        std::optional<QString> from;
        std::optional<QString> to;
        for (const ShellWord& word : args) {
            if (word.text.startsWith(u"if="))
                from = word.text.sliced(3);
            else if (word.text.startsWith(u"of="))
                to = word.text.sliced(3);
        }
        if (to)
            noteFile(*to, from ? fileCode(*from, call, scope, 0) : inputOf(call, scope, 0));
    } else if (isOneOf(name, kCopiers)) {
        // SOURCE DEST; a target folder (-t) or several sources copy into a folder.
        QList<const ShellWord*> operands;
        bool intoFolder = false;
        for (size_t i = 0; i < args.size(); ++i) {
            const QString& word = args[i].text;
            if (word.startsWith(u"--")) {
                const qsizetype equals = word.indexOf(u'=');
                const QStringView option = QStringView(word).first(equals < 0 ? word.size() : equals);
                intoFolder = intoFolder || option == u"--target-directory";
                if (isOneOf(option, kCopierLongWithValue) && equals < 0)
                    ++i;
            } else if (word.startsWith(u'-') && word.size() > 1) {
                intoFolder = intoFolder || word.contains(u't');
                const qsizetype valued = std::distance(word.begin(), std::find_if(word.begin() + 1, word.end(), [](QChar c) {
                                                           return kCopierShortWithValue.find(c.unicode()) !=
                                                                  std::u16string_view::npos;
                                                       }));
                if (valued == word.size() - 1)
                    ++i;  // the value is the next word
            } else {
                operands.append(&args[i]);
            }
        }
        if (intoFolder || operands.size() != 2)
            return;
        // A link to a descriptor (ln -s /dev/stdin t.sh) holds what its reader gets.
        if (name == u"ln" && namedDescriptor(operands.front()->text) >= 0) {
            noteFile(operands.back()->text, Code::unknown());
            return;
        }
        noteFile(operands.back()->text, fileCode(operands.front()->text, call, scope, 0));
        if (name == u"mv")
            noteFile(operands.front()->text, Code{});
    }
    noteDownloadTargets(name, args, call);
}

void FlagFinder::noteFile(const QString& file, const Code& code) {
    const QString path = withoutDotSlash(file);
    if (path.isEmpty() || path == u"-" || lookup().devices.contains(file))
        return;
    if (code.kind == Code::Kind::none) {
        m_files.remove(path);
        return;
    }
    if (m_files.size() >= kMaximumRemembered && !m_files.contains(path)) {
        m_filesOverflow = true;
        return;
    }
    m_files.insert(path, code.kept());
}

// What the command wrote to a file, when it wrote it; none when it did not.
std::optional<FlagFinder::Code> FlagFinder::writtenFile(const QString& file) const {
    const QString path = withoutDotSlash(file);
    if (const auto found = m_files.constFind(path); found != m_files.constEnd())
        return *found;
    if (m_filesOverflow && !path.isEmpty() && !path.startsWith(u'-'))
        return Code::unknown();
    return std::nullopt;
}

// exec 3<<< 'code', exec < <(cmd): descriptors of the shell, read by the commands after.
void FlagFinder::noteDescriptors(const ShellSegment& segment, const Call& call, bool certain, Scope& scope) {
    const Words all(segment.words.constData(), size_t(segment.words.size()));
    const Words words = all.subspan(std::min(all.size(), commandStart(all)));
    if (words.size() != 1 || words.front().text != u"exec" || !plainWord(words.front()))
        return;
    for (qsizetype i = 0; i < segment.inputs.size(); ++i) {
        const ShellInput& input = segment.inputs.at(i);
        if (input.descriptor < 0)
            continue;
        if (input.kind == ShellInput::Kind::duplicate && input.text == u"-") {
            m_shell.descriptors.remove(input.descriptor);
            continue;
        }
        if (!m_shell.descriptors.contains(input.descriptor) && m_shell.descriptors.size() >= kMaximumRemembered)
            continue;
        const Code code = inputFrom(segment, i + 1, input.descriptor, call, scope, 0).value_or(Code{});
        m_shell.descriptors.insert(input.descriptor, certain ? code.kept() : Code::unknown());
    }
}

// Files a download writes: its output options, or, for -O and wget without one, the
// file named after the URL.
void FlagFinder::noteDownloadTargets(const QString& name, Words rest, const Call& call) {
    if (!lookup().downloaders.contains(name))
        return;
    Code downloaded = Code::of(Code::Kind::downloaded);
    downloaded.source = call.range;
    downloaded.sourceText = call.text;
    // -o FILE, -oFILE, -fsSLo FILE, --output FILE and the like.
    const QChar output = name == u"curl" ? u'o' : u'O';
    const QString longOutput = name == u"curl" ? QStringLiteral("--output") : QStringLiteral("--output-document");
    bool named = false;
    bool remoteName = name == u"wget";
    for (size_t i = 0; i < rest.size(); ++i) {
        const QString& word = rest[i].text;
        if (word == longOutput && i + 1 < rest.size()) {
            noteFile(rest[i + 1].text, downloaded);
            named = true;
        } else if (word.startsWith(longOutput + u'=')) {
            noteFile(word.sliced(longOutput.size() + 1), downloaded);
            named = true;
        } else if (word.startsWith(u'-') && !word.startsWith(u"--") && word.size() > 1) {
            const qsizetype at = word.indexOf(output, 1);
            if (at > 0 && at + 1 < word.size()) {
                noteFile(word.sliced(at + 1), downloaded);
                named = true;
            } else if (at > 0 && i + 1 < rest.size()) {
                noteFile(rest[i + 1].text, downloaded);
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
            noteFile(path.sliced(slash + 1), downloaded);
    }
}

}  // namespace quillmoor
