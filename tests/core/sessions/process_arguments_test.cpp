/*
 * Builds process argument buffers byte by byte and checks what ProcessArguments reads from them.
 * parse() takes one block holding a count, a path and all strings, while fromProcFiles() takes the
 * arguments and the environment as two blocks. The first group of tests fixes the rules of
 * parse(); the second checks fromProcFiles(), largely by using parse() on the same strings as the
 * reference. The helpers share one string format, each string followed by a NUL, so the same lists
 * can feed both readers.
 */
#include <cstring>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include "core/sessions/process_arguments.h"

namespace quillmoor::process_arguments_test {
namespace {

// Stops at the first NUL, so data with a NUL inside must use the QByteArray constructor that takes
// a length.
QByteArray bytes(const char* text) {
    return QByteArray(text, qsizetype(std::strlen(text)));
}

// The count is four bytes in the byte order of the machine that runs the test.
QByteArray countBytes(quint32 count) {
    QByteArray out(sizeof count, '\0');
    std::memcpy(out.data(), &count, sizeof count);
    return out;
}

// The kernel's layout: count, executable path, NUL padding, then the strings, each NUL-ended.
QByteArray kernelBuffer(quint32 count, const QByteArray& path, int padding, const QList<QByteArray>& strings) {
    // The 1 is the NUL that ends the path and `padding` counts only the extra ones, so padding 0
    // still gives a complete path.
    QByteArray out = countBytes(count) + path + QByteArray(1 + padding, '\0');
    for (const QByteArray& s : strings)
        out += s + '\0';
    return out;
}

QByteArray nulEnded(const QList<QByteArray>& strings) {
    QByteArray out;
    for (const QByteArray& s : strings)
        out += s + '\0';
    return out;
}

// Comparing this with the optional a reader returns also fails on nullopt, so those tests need no
// has_value() check.
ProcessArguments value(QStringList arguments, QHash<QString, QString> environment) {
    return ProcessArguments{std::move(arguments), std::move(environment)};
}

// The count of 2 takes "claude" and "--resume"; what follows is environment. "X" has no equals
// sign and "=bad" has no name, so neither gives an entry.
TEST(ProcessArgumentsParse, SplitsArgumentsFromTheEnvironmentAtTheCount) {
    // Three NUL bytes after the path, an empty string ending the environment, and a
    // string after it that must not be read.
    const QByteArray buffer = countBytes(2) + bytes("/usr/local/bin/claude") + QByteArray(3, '\0') +
                              nulEnded({"claude", "--resume", "HOME=/Users/a", "X", "=bad", ""}) + bytes("LATE=1") +
                              '\0';
    EXPECT_EQ(ProcessArguments::parse(buffer),
              value({QStringLiteral("claude"), QStringLiteral("--resume")},
                    {{QStringLiteral("HOME"), QStringLiteral("/Users/a")}}));
}

// The count must lie in 1 to 4096, the path must end in a NUL, and there must be as many strings
// as the count says. A count of 3 with only "x" and "y" is refused, not shortened to two.
TEST(ProcessArgumentsParse, RefusesBuffersItCannotTrust) {
    const struct {
        const char* name;
        QByteArray buffer;
    } cases[] = {
        {"four bytes", countBytes(1)},
        {"empty", QByteArray()},
        {"count of zero", kernelBuffer(0, "/bin/x", 0, {"x"})},
        {"count of 4097", kernelBuffer(4097, "/bin/x", 0, {"x"})},
        {"count of all ones", kernelBuffer(0xffffffffu, "/bin/x", 0, {"x"})},
        {"path without a NUL", countBytes(1) + bytes("/bin/claude")},
        {"fewer arguments than the count", kernelBuffer(3, "/bin/x", 2, {"x", "y"})},
        {"only padding after the path", kernelBuffer(1, "/bin/x", 5, {})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessArguments::parse(c.buffer), std::nullopt) << c.name;
}

TEST(ProcessArgumentsParse, ReadsTheLargestCountAndStopsTheEnvironmentAfter1024Strings) {
    QList<QByteArray> strings;
    // Arguments are "0" to "4095", so the last one shows that the count was used up exactly before
    // the V strings began.
    for (int i = 0; i < 4096; ++i)
        strings.append(QByteArray::number(i));
    // V0 to V1029 are six more than are kept: reading stops after V1023, and V1024 is the first
    // one missing.
    for (int i = 0; i < 1030; ++i)
        strings.append("V" + QByteArray::number(i) + "=" + QByteArray::number(i));
    const auto parsed = ProcessArguments::parse(kernelBuffer(4096, "/bin/x", 0, strings));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->arguments.size(), 4096);
    EXPECT_EQ(parsed->arguments.last(), QStringLiteral("4095"));
    EXPECT_EQ(parsed->environment.size(), 1024);
    EXPECT_TRUE(parsed->environment.contains(QStringLiteral("V1023")));
    EXPECT_FALSE(parsed->environment.contains(QStringLiteral("V1024")));
}

// The count of 3 covers "x" and two malformed strings, which become empty but keep their places.
// Were they skipped, "GOOD=1" would be taken as an argument. A malformed environment value loses
// only its own entry, and "LAST=2" after it is still read.
TEST(ProcessArgumentsParse, InvalidUtf8BecomesAnEmptyStringThatStillCounts) {
    const auto parsed = ProcessArguments::parse(
        kernelBuffer(3, "/bin/x", 1, {"x", "a\xff" "b", "\xc0\xaf", "GOOD=1", "BAD=\xed\xa0\x80", "LAST=2"}));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->arguments, (QStringList{QStringLiteral("x"), QString(), QString()}));
    EXPECT_EQ(parsed->environment, (QHash<QString, QString>{{QStringLiteral("GOOD"), QStringLiteral("1")},
                                                            {QStringLiteral("LAST"), QStringLiteral("2")}}));
}

// Only the first equals sign splits, so "A=b=c" gives A the value "b=c". An empty value is kept,
// and of two entries with one name the later wins, so A2 is "2".
TEST(ProcessArgumentsParse, ReadsEnvironmentNamesUpToTheFirstEqualsSign) {
    const auto parsed = ProcessArguments::parse(
        kernelBuffer(1, "/bin/x", 0, {"x", "A=b=c", "EMPTY=", "A2=1", "A2=2", "ünï=ß"}));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->environment, (QHash<QString, QString>{{QStringLiteral("A"), QStringLiteral("b=c")},
                                                            {QStringLiteral("EMPTY"), QString()},
                                                            {QStringLiteral("A2"), QStringLiteral("2")},
                                                            {QString::fromUtf8("ünï"), QString::fromUtf8("ß")}}));
}

// "--flag" runs to the end of the buffer and still counts as the second argument.
TEST(ProcessArgumentsParse, AcceptsABufferThatEndsWithoutTheLastNul) {
    const QByteArray buffer = countBytes(2) + bytes("/bin/x") + '\0' + bytes("x") + '\0' + bytes("--flag");
    EXPECT_EQ(ProcessArguments::parse(buffer), value({QStringLiteral("x"), QStringLiteral("--flag")}, {}));
}

TEST(ProcessArgumentsProcFiles, GiveTheSameValueAsTheKernelBufferForTheSameProcess) {
    const struct {
        const char* name;
        QList<QByteArray> arguments;
        QList<QByteArray> environment;
    } processes[] = {
        {"agent in tmux",
         {"claude", "--resume", "0d2f7c1e-1111-2222-3333-444455556666"},
         {"HOME=/home/ada", "TMUX=/tmp/tmux-1000/default,1234,0", "TMUX_PANE=%3", "TERM_PROGRAM=tmux"}},
        {"no environment", {"codex"}, {}},
        {"odd entries", {"node", "/usr/lib/node_modules/x/cli.js"}, {"=bad", "X", "A=1", "A=2", "B=b=c"}},
        {"invalid UTF-8", {"codex", "\xff\xfe"}, {"BAD=\xc3", "OK=yes"}},
    };
    for (const auto& p : processes) {
        SCOPED_TRACE(p.name);
        // The path and the padding have no counterpart in the two files, so they must not
        // influence the result.
        const auto fromKernel =
            ProcessArguments::parse(kernelBuffer(quint32(p.arguments.size()), "/usr/bin/x", 3,
                                                 p.arguments + p.environment));
        const auto fromProc = ProcessArguments::fromProcFiles(nulEnded(p.arguments), nulEnded(p.environment));
        // Without this check two refusals would compare equal and the case would pass with nothing
        // read.
        ASSERT_TRUE(fromKernel.has_value());
        EXPECT_EQ(fromProc, fromKernel);
    }
}

TEST(ProcessArgumentsProcFiles, ReadThisTestProcessLikeTheKernelBuffer) {
    QFile cmdlineFile(QStringLiteral("/proc/self/cmdline"));
    QFile environFile(QStringLiteral("/proc/self/environ"));
    if (!cmdlineFile.open(QIODevice::ReadOnly) || !environFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc on this system";
    const QByteArray cmdline = cmdlineFile.readAll();
    const QByteArray environ = environFile.readAll();
    // The final NUL is cut off first, since split() would otherwise add an empty item and make the
    // count one too high.
    const QList<QByteArray> arguments = cmdline.chopped(1).split('\0');

    const auto fromProc = ProcessArguments::fromProcFiles(cmdline, environ);
    ASSERT_TRUE(fromProc.has_value());
    EXPECT_EQ(fromProc->arguments.size(), arguments.size());
    // The path is only a filler to complete the layout; the count comes from the split above, so
    // parse() must find the same border between cmdline and environ.
    EXPECT_EQ(fromProc, ProcessArguments::parse(countBytes(quint32(arguments.size())) + bytes("/proc/self/exe") +
                                                '\0' + cmdline + environ));
}

// The lengths are given because the literals hold NULs: "prog", two NULs and "x" are 7 bytes. The
// empty string between the NULs is a real argument here.
TEST(ProcessArgumentsProcFiles, KeepEmptyArgumentsAndALastArgumentWithoutItsNul) {
    EXPECT_EQ(ProcessArguments::fromProcFiles(QByteArray("prog\0\0x", 7), QByteArray()),
              value({QStringLiteral("prog"), QString(), QStringLiteral("x")}, {}));
    // In the environment an empty string ends the reading, so "B=2" is not seen.
    EXPECT_EQ(ProcessArguments::fromProcFiles(QByteArray("prog"), QByteArray("A=1\0\0B=2\0", 9)),
              value({QStringLiteral("prog")}, {{QStringLiteral("A"), QStringLiteral("1")}}));
}

TEST(ProcessArgumentsProcFiles, RefuseWhatTheKernelBufferWouldRefuse) {
    // No arguments means a count of zero, which is refused even though the environment is
    // readable.
    EXPECT_EQ(ProcessArguments::fromProcFiles(QByteArray(), QByteArray("A=1\0", 4)), std::nullopt);

    QList<QByteArray> many;
    for (int i = 0; i < 4097; ++i)
        many.append("a");
    EXPECT_EQ(ProcessArguments::fromProcFiles(nulEnded(many), QByteArray()), std::nullopt);
    // Dropping one of the 4097 strings reaches the limit of 4096, which is accepted.
    many.removeLast();
    EXPECT_TRUE(ProcessArguments::fromProcFiles(nulEnded(many), QByteArray()).has_value());

    QList<QByteArray> environment;
    for (int i = 0; i < 1030; ++i)
        environment.append("V" + QByteArray::number(i) + "=1");
    const auto parsed = ProcessArguments::fromProcFiles(QByteArray("x"), nulEnded(environment));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->environment.size(), 1024);
}

}  // namespace
}  // namespace quillmoor::process_arguments_test
