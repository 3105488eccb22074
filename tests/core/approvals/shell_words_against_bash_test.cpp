// Holds the shell reader against bash itself. Each command is wrapped in a function,
// `fN() { TEXT\n}`, and `bash --pretty-print` prints bash's own parse of it without running
// anything: one command a line, comments dropped, case clauses, here-documents and
// substitutions laid out afresh. The reader must split bash's print as it splits the
// text: the same commands, words, redirections, here-document bodies and the same
// commands inside each substitution. A substitution the reader ends early, a comment or
// a pattern it takes for a command, shows up as a difference.
//
// The commands are every string of the flag tests and a seeded mix of substitutions,
// case clauses, comments, here-documents and quotes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMultiMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include "core/approvals/shell_words.h"

using namespace Qt::StringLiterals;

namespace quillmoor::shell_words_against_bash_test {
namespace {

const QString kBash = u"/bin/bash"_s;

bool plainWord(const ShellText& text, const ShellWord& word, QStringView value) {
    return word.text == value && text.slice(word.range) == value;
}

// How many words from `at` only frame commands (reserved words, a function's or a
// coprocess's name): bash lays them out on lines of their own.
qsizetype framing(const ShellText& text, const QList<ShellWord>& words, qsizetype at) {
    static const QSet<QString> reserved{u"if"_s,   u"then"_s,  u"elif"_s, u"else"_s, u"fi"_s,  u"do"_s,
                                        u"done"_s, u"while"_s, u"until"_s, u"{"_s,   u"}"_s,   u"!"_s,
                                        u"esac"_s, u"time"_s};
    const ShellWord& word = words.at(at);
    if (text.slice(word.range) != word.text)
        return 0;
    const auto followedBy = [&](qsizetype i, QStringView value) {
        return i < words.size() && plainWord(text, words.at(i), value);
    };
    if (word.text == u"time")
        return followedBy(at + 1, u"-p") ? 2 : 1;
    if (word.text == u"function")
        return std::min<qsizetype>(2, words.size() - at);
    if (word.text == u"coproc") {
        // bash names an unnamed coprocess COPROC.
        if (followedBy(at + 1, u"COPROC") || followedBy(at + 2, u"{"))
            return std::min<qsizetype>(2, words.size() - at);
        return 1;
    }
    if (reserved.contains(word.text))
        return 1;
    // NAME () is a function's name.
    if (at + 1 == words.size()) {
        qsizetype i = word.range.end;
        const auto skipBlanks = [&] {
            while (text.unit(i) == u' ' || text.unit(i) == u'\t')
                ++i;
        };
        skipBlanks();
        if (text.unit(i) == u'(') {
            ++i;
            skipBlanks();
            if (text.unit(i) == u')')
                return 1;
        }
    }
    return 0;
}

// A word with each substitution in it written as §, so bash's new layout of a
// substitution's body does not count, only what the reader finds in it.
QString wordForm(const ShellText& text, const ShellWord& word) {
    QString form = word.text;
    qsizetype from = 0;
    for (const ShellRange& inner : word.substitutions) {
        const qsizetype open = text.unit(inner.start - 1) == u'`' ? 1 : 2;
        const char16_t after = text.unit(inner.end);
        const qsizetype close = inner.end < text.size() && (after == u')' || after == u'`') ? 1 : 0;
        const QString whole = text.slice({inner.start - open, inner.end + close}).toString();
        const qsizetype at = form.indexOf(whole, from);
        if (at < 0)
            continue;
        form.replace(at, whole.size(), u"§"_s);
        from = at + 1;
    }
    return form;
}

// A here-document's body with the tabs <<- drops, which bash's print no longer has.
QString bodyForm(QStringView body) {
    QStringList lines = body.toString().split(u'\n');
    for (QString& line : lines) {
        qsizetype tabs = 0;
        while (tabs < line.size() && line.at(tabs) == u'\t')
            ++tabs;
        line.remove(0, tabs);
    }
    return lines.join(u'\n');
}

// The reader's split of a range: a line for each pipeline and for what follows the
// words that frame commands, the commands inside each substitution indented below.
void normalForm(const ShellText& text, ShellRange range, int nesting, QStringList& out) {
    if (nesting > 12)
        return;
    ShellParser parser(text, range);
    parser.run();
    const ShellCommand& command = parser.result();
    const QString indent(nesting * 2, u' ');
    QString line;
    QString prefix;  // the parentheses around the pipeline, on each of its lines
    const auto endLine = [&] {
        if (!line.sliced(prefix.size()).trimmed().isEmpty())
            out.append(indent + line);
        line = prefix;
    };
    for (qsizetype i = 0; i < command.pipelines.size(); ++i) {
        const ShellPlace& place = command.places.at(i);
        if (place.pattern)
            continue;
        QList<ShellRange> inner;
        prefix = QString(place.depth, u'(');
        line = prefix;
        if (place.joined == ShellPlace::Joined::andThen)
            line += u"&& "_s;
        else if (place.joined == ShellPlace::Joined::orElse)
            line += u"|| "_s;
        const QList<ShellSegment>& pipeline = command.pipelines.at(i);
        for (qsizetype s = 0; s < pipeline.size(); ++s) {
            const ShellSegment& segment = pipeline.at(s);
            if (s > 0)
                line += u" | "_s;
            QStringList parts;
            qsizetype w = 0;
            while (w < segment.words.size()) {
                const qsizetype framed = framing(text, segment.words, w);
                if (framed == 0)
                    break;
                w += framed;
                endLine();
            }
            for (; w < segment.words.size(); ++w) {
                parts.append(wordForm(text, segment.words.at(w)));
                inner.append(segment.words.at(w).substitutions);
            }
            for (const ShellWord& target : segment.targets) {
                parts.append(u">"_s + wordForm(text, target));
                inner.append(target.substitutions);
            }
            for (const ShellInput& input : segment.inputs) {
                if (input.kind == ShellInput::Kind::hereDocument) {
                    parts.append(u"<<["_s + bodyForm(text.slice(input.range)) + u']');
                    inner.append(input.substitutions);
                } else if (input.kind == ShellInput::Kind::hereString) {
                    parts.append(u"<<<"_s + input.text);
                    inner.append(input.substitutions);
                }
            }
            line += parts.join(u' ');
        }
        if (place.background)
            line += u" &"_s;
        endLine();
        for (const ShellRange& substitution : inner)
            normalForm(text, substitution, nesting + 1, out);
    }
}

QString normalForm(const QString& command) {
    const ShellText text(command);
    QStringList out;
    normalForm(text, text.whole(), 0, out);
    return out.join(u'\n');
}

// The strings of a C++ source, u"..." literals with their escapes read.
QStringList stringLiterals(const QString& source) {
    QStringList found;
    qsizetype i = 0;
    const qsizetype n = source.size();
    while ((i = source.indexOf(u"u\""_s, i)) >= 0) {
        if (i > 0 && (source.at(i - 1).isLetterOrNumber() || source.at(i - 1) == u'_')) {
            i += 2;
            continue;
        }
        i += 2;
        QString value;
        bool closed = false;
        while (i < n) {
            const QChar c = source.at(i);
            if (c == u'"') {
                closed = true;
                ++i;
                break;
            }
            if (c == u'\n')
                break;
            if (c != u'\\' || i + 1 >= n) {
                value += c;
                ++i;
                continue;
            }
            const QChar e = source.at(i + 1);
            i += 2;
            const auto hex = [&](int most) {
                uint value = 0;
                int read = 0;
                while (read < most && i < n && QStringLiteral("0123456789abcdefABCDEF").contains(source.at(i))) {
                    value = value * 16 + uint(QString(source.at(i)).toUInt(nullptr, 16));
                    ++i;
                    ++read;
                }
                return value;
            };
            switch (e.unicode()) {
            case 'n': value += u'\n'; break;
            case 't': value += u'\t'; break;
            case 'r': value += u'\r'; break;
            case 'a': value += u'\a'; break;
            case 'b': value += u'\b'; break;
            case 'f': value += u'\f'; break;
            case 'v': value += u'\v'; break;
            case '0': value += QChar(0); break;
            case 'x': value += QChar(char16_t(hex(4))); break;
            case 'u': value += QChar(char16_t(hex(4))); break;
            case 'U': {
                const char32_t point = hex(8);
                value += QString::fromUcs4(&point, 1);
                break;
            }
            default: value += e; break;
            }
        }
        if (closed)
            found.append(value);
    }
    return found;
}

// The flag tests' strings that could be commands.
QStringList corpus() {
    const QDir folder(QStringLiteral(QUILLMOOR_TEST_FIXTURES) + u"/../core/approvals"_s);
    QStringList commands;
    QSet<QString> seen;
    for (const QString& name : folder.entryList({u"*_test.cpp"_s}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& literal : stringLiterals(QString::fromUtf8(file.readAll()))) {
            // No zero character goes through bash; a long text adds nothing the mix lacks.
            if (literal.trimmed().isEmpty() || literal.contains(QChar(0)) || literal.size() > 4000 ||
                seen.contains(literal))
                continue;
            seen.insert(literal);
            commands.append(literal);
        }
    }
    return commands;
}

// A seeded mix of the forms bash reads specially; the same seed gives the same texts
// on every machine (no standard distribution is used).
class Mix {
public:
    explicit Mix(std::uint64_t seed) : m_state(seed) {}

    QString list(int depth) {
        const int count = 1 + pick(depth == 0 ? 3 : 2);
        QString text;
        bool atLineStart = true;
        for (int i = 0; i < count; ++i) {
            if (!atLineStart) {
                static const QStringList joins{u"; "_s, u" && "_s, u" || "_s, u"\n"_s, u" & "_s, u";\n"_s};
                text += choose(joins);
            }
            const QString item = command(depth);
            text += item;
            atLineStart = item.endsWith(u'\n');
            // bash drops the `;` after a here-document's command inside a substitution when
            // it prints one: let a here-document end the list there.
            if (m_substitutions > 0 && hasHereDocument(item))
                break;
        }
        return text;
    }

private:
    std::uint64_t m_state;
    int m_substitutions = 0;  // how many substitutions the text being made is inside

    static bool hasHereDocument(const QString& text) {
        for (qsizetype i = text.indexOf(u"<<"_s); i >= 0; i = text.indexOf(u"<<"_s, i + 2)) {
            if ((i + 2 >= text.size() || text.at(i + 2) != u'<') && (i == 0 || text.at(i - 1) != u'<'))
                return true;
        }
        return false;
    }

    std::uint32_t next() {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return std::uint32_t((z ^ (z >> 31)) >> 32);
    }
    int pick(int n) { return int(next() % std::uint32_t(n)); }
    const QString& choose(const QStringList& list) { return list.at(pick(int(list.size()))); }

    QString word(int depth) {
        static const QStringList plain{u"a"_s,  u"x1"_s,      u"-rf"_s,  u"file.txt"_s, u"./y"_s,  u"~/z"_s,
                                       u"a#b"_s, u"\\)"_s,    u"'q ) #'"_s, u"\"d ) e\""_s, u"$x"_s, u"*.c"_s,
                                       u"$'\\' )'"_s, u"${v:-)}"_s, u"${v:-a b}"_s, u"\"${v:-\")\"}\""_s,
                                       u"$((1 + (2) ))"_s, u"`echo b`"_s, u"@(a|b)"_s, u"{a,b}"_s};
        if (depth >= 2 || pick(4) != 0)
            return choose(plain);
        // A body that starts with `(` right after `$(` would make $(( arithmetic, and
        // bash prints a word it reads both ways in a way of its own: a blank keeps it a
        // subshell. The arithmetic forms come on their own.
        const auto around = [this, depth](const QString& open, const QString& close) -> QString {
            ++m_substitutions;
            const QString body = list(depth + 1);
            --m_substitutions;
            return open + (body.startsWith(u'(') ? u" "_s : u""_s) + body + close;
        };
        switch (pick(5)) {
        case 0: return around(u"$("_s, u")"_s);
        case 1: return around(u"\"$("_s, u")\""_s);
        case 2: {
            ++m_substitutions;
            const QString body = list(depth + 1);
            --m_substitutions;
            return u"$( ("_s + (body.startsWith(u'(') ? u" "_s : u""_s) + body + u") )"_s;
        }
        case 3: return around(u"<("_s, u")"_s);
        default: return around(u"$(( $("_s, u") + 1 ))"_s);
        }
    }

    QString simple(int depth) {
        static const QStringList programs{u"echo"_s, u"ls"_s, u"rm -rf"_s, u"cat"_s, u"grep -n"_s, u"x=1 printf"_s};
        QString text = choose(programs);
        const int count = pick(4);
        for (int i = 0; i < count; ++i)
            text += u' ' + word(depth);
        static const QStringList redirections{u""_s, u""_s, u" > out"_s, u" 2>&1"_s, u" <<< w"_s, u" < in"_s};
        return text + choose(redirections);
    }

    QString pattern() {
        static const QStringList patterns{u"x"_s,        u"y"_s,    u"a|b"_s,  u"*"_s, u"-h|--help"_s,
                                          u"[0-9]*"_s,   u"@(a|b)"_s, u"'q)'"_s, u"\\)"_s};
        return choose(patterns);
    }

    QString caseCommand(int depth) {
        QString text = u"case "_s + word(depth) + (pick(3) == 0 ? u"\nin"_s : u" in"_s);
        const int clauses = 1 + pick(3);
        for (int i = 0; i < clauses; ++i) {
            text += pick(2) ? u" "_s : u"\n  "_s;
            text += (pick(3) == 0 ? u"("_s : u""_s) + pattern() + u")"_s;
            const bool commands = pick(4) != 0;
            if (commands)
                text += u' ' + list(depth + 1);
            static const QStringList ends{u";;"_s, u";;"_s, u";&"_s, u";;&"_s, u"\n;;"_s};
            // The last clause may end at esac.
            if (i + 1 < clauses || pick(3) != 0)
                text += (text.endsWith(u'\n') ? u""_s : u" "_s) + choose(ends);
            else if (commands && !text.endsWith(u'\n'))
                text += u';';
        }
        return text + (text.endsWith(u'\n') ? u"esac"_s : u" esac"_s);
    }

    QString hereDocument(int depth) {
        static const QStringList delimiters{u"E"_s, u"'E'"_s, u"\"E\""_s, u"\\E"_s};
        const bool strips = pick(3) == 0;
        const QString& delimiter = choose(delimiters);
        static const QStringList lines{u")"_s, u"# )"_s, u"a ) b"_s, u"esac)"_s, u"'"_s, u"\""_s, u"E)"_s, u" E"_s,
                                       u"x $(echo y) z"_s, u"`echo b`"_s, u"\\)"_s};
        QString text = u"cat <<"_s + (strips ? u"-"_s : u""_s) + delimiter;
        // Not both: bash prints `cat <<E | wc -l; ls` inside a substitution as one command.
        if (const int after = pick(4); after == 0)
            text += u" | wc -l"_s;
        else if (after == 1)
            text += u"; "_s + simple(depth + 1);
        text += u'\n';
        const int count = pick(4);
        for (int i = 0; i < count; ++i)
            text += (strips ? u"\t"_s : u""_s) + choose(lines) + u'\n';
        return text + (strips ? u"\tE\n"_s : u"E\n"_s);
    }

    QString command(int depth) {
        switch (depth >= 2 ? pick(3) : pick(9)) {
        case 0: return simple(depth);
        case 1: return simple(depth) + u" | "_s + simple(depth);
        case 2: return simple(depth) + u" # a ) $( ' \" `\n"_s;
        case 3: return caseCommand(depth);
        case 4: return hereDocument(depth);
        case 5: return u"( "_s + list(depth + 1) + u" )"_s;
        case 6: return u"{ "_s + list(depth + 1) + u"\n}"_s;
        case 7: return u"if "_s + simple(depth) + u"; then "_s + list(depth + 1) + u"\nfi"_s;
        default: return u"for i in a b; do "_s + list(depth + 1) + u"\ndone"_s;
        }
    }
};

struct Printed {
    bool parsed = false;
    QString body;  // bash's print of the text: the function's body
};

// bash's print of each text, read in batches. bash prints each function once it has read
// it and stops at a text it refuses: that text is left out and the rest of the batch
// read again.
QList<Printed> printedByBash(const QStringList& texts, const QString& folder) {
    QList<Printed> printed(texts.size());
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < texts.size(); ++i)
        pending.append(i);
    constexpr qsizetype kBatch = 200;
    const QString script = folder + u"/batch.sh"_s;
    while (!pending.isEmpty()) {
        const QList<qsizetype> batch = pending.mid(0, kBatch);
        QByteArray file;
        for (qsizetype index : batch)
            file += u"f%1() { "_s.arg(index).toUtf8() + texts.at(index).toUtf8() + "\n}\n";
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            return {};
        out.close();
        QProcess bash;
        bash.setWorkingDirectory(folder);
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, folder);
        environment.insert(u"HOME"_s, folder);
        environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        bash.setProcessEnvironment(environment);
        bash.setStandardInputFile(QProcess::nullDevice());
        // Parses and prints, never runs: nothing of a text can take effect.
        bash.start(kBash, {u"--pretty-print"_s, u"-O"_s, u"extglob"_s, script});
        if (!bash.waitForFinished(120000)) {
            bash.kill();
            (void)bash.waitForFinished(60000);
            return {};
        }
        const bool whole = bash.exitStatus() == QProcess::NormalExit && bash.exitCode() == 0;
        const QString output = QString::fromUtf8(bash.readAllStandardOutput());
        // "fN () \n{ \n" BODY "\n}\n" for each text, in order, up to the one refused.
        qsizetype read = 0;
        qsizetype at = output.indexOf(u"f%1 () \n{ \n"_s.arg(batch.value(0)));
        while (read < batch.size() && at >= 0) {
            const QString header = u"f%1 () \n{ \n"_s.arg(batch.at(read));
            if (!output.sliced(at).startsWith(header))
                break;
            const bool last = read + 1 == batch.size();
            const qsizetype end = last ? (whole ? output.size() : -1)
                                       : output.indexOf(u"\nf%1 () \n{ \n"_s.arg(batch.at(read + 1)), at);
            if (end < 0)
                break;
            QString body = output.sliced(at + header.size(), end - at - header.size());
            while (body.endsWith(u'\n'))
                body.chop(1);
            if (body.endsWith(u'}'))
                body.chop(1);
            printed[batch.at(read)] = {true, body};
            ++read;
            at = end + 1;
        }
        if (read == batch.size() && !whole)
            return {};  // bash failed past every text
        // The text after the last one printed was refused, or ran into the next.
        pending.remove(0, std::min(batch.size(), read + 1));
    }
    return printed;
}

TEST(ShellWordsAgainstBash, SplitsEachCommandAsBashPrintsItsParse) {
    if (!QFileInfo(kBash).isExecutable())
        GTEST_SKIP() << "no bash at " << kBash.toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const QStringList fromTests = corpus();
    ASSERT_GT(fromTests.size(), 500) << "the flag tests' strings were not found";
    QStringList texts = fromTests;
    Mix mix(0x5eedULL);
    constexpr int kMixed = 3000;
    for (int i = 0; i < kMixed; ++i)
        texts.append(mix.list(0));

    const QList<Printed> printed = printedByBash(texts, folder.path());
    ASSERT_EQ(printed.size(), texts.size()) << "bash did not print its parse";
    qsizetype parsedFromTests = 0;
    qsizetype parsedMixed = 0;
    // The shortest differences show best what the reader misreads.
    QMultiMap<qsizetype, QString> differences;
    QMultiMap<qsizetype, QString> refusedMixes;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!printed.at(i).parsed) {
            if (i >= fromTests.size())
                refusedMixes.insert(texts.at(i).size(), texts.at(i));
            continue;
        }
        const QString expected = normalForm(printed.at(i).body);
        const QString actual = normalForm(texts.at(i));
        // bash marks quoted characters with \x01 and \x7f inside and prints words that hold
        // control characters or bytes of no UTF-8 character in a way of its own.
        const auto printable = [](const QString& form) {
            return std::none_of(form.begin(), form.end(), [](QChar c) {
                return (c.unicode() < 0x20 && c != u'\n' && c != u'\t') || c == u'\x7f' || c == QChar::ReplacementCharacter;
            });
        };
        if (!printable(expected) || !printable(actual))
            continue;
        (i < fromTests.size() ? parsedFromTests : parsedMixed) += 1;
        if (expected != actual)
            differences.insert(texts.at(i).size(), u"--- text:\n"_s + texts.at(i) + u"\n--- bash printed:\n"_s + printed.at(i).body +
                               u"\n--- reader, bash's print:\n"_s + expected + u"\n--- reader, text:\n"_s + actual);
    }
    // Most strings of the tests and nearly all of the mix are commands bash reads.
    EXPECT_GT(parsedFromTests, fromTests.size() / 2);
    EXPECT_GT(parsedMixed, kMixed * 9 / 10) << "bash refused, the shortest:\n"
                                            << QStringList(refusedMixes.values().mid(0, 8)).join(u"\n--\n").toStdString();
    EXPECT_TRUE(differences.isEmpty()) << differences.size() << " differ; the shortest:\n"
                                       << QStringList(differences.values().mid(0, 12)).join(u"\n\n").toStdString();
}

}  // namespace
}  // namespace quillmoor::shell_words_against_bash_test
