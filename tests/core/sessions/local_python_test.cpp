#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/sessions/local_python.h"

namespace quillmoor::local_python_test {
namespace {

using LocalPython::Platform;

const QString kHome = QStringLiteral("/Users/ada");
const QString kCommandLineTools = QStringLiteral("/Library/Developer/CommandLineTools/usr/bin/python3");
const QString kXcode = QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/python3");

const QStringList kMacFixed{
    QStringLiteral("/opt/homebrew/bin/python3"),
    QStringLiteral("/usr/local/bin/python3"),
    QStringLiteral("/Library/Frameworks/Python.framework/Versions/Current/bin/python3"),
    QStringLiteral("/Users/ada/.local/bin/python3"),
    QStringLiteral("/Users/ada/.pyenv/shims/python3"),
    QStringLiteral("/opt/local/bin/python3"),
};

TEST(LocalPythonCandidates, MacListKeepsTheStubBehindTheDeveloperTools) {
    const struct {
        const char* name;
        std::optional<QString> path;
        std::optional<QString> developer;
        QStringList expected;
    } cases[] = {
        {"no PATH, no developer tools", std::nullopt, std::nullopt, kMacFixed + QStringList{kXcode, kCommandLineTools}},
        {"system, empty and relative PATH pieces add nothing",
         QStringLiteral("/usr/bin:/opt/tools/bin::relative/bin:/bin:/usr/sbin:/sbin"), std::nullopt,
         kMacFixed + QStringList{QStringLiteral("/opt/tools/bin/python3"), kXcode, kCommandLineTools}},
        {"a PATH folder with a trailing slash is not a system folder", QStringLiteral("/usr/bin/"), std::nullopt,
         kMacFixed + QStringList{QStringLiteral("/usr/bin/python3"), kXcode, kCommandLineTools}},
        {"repeats keep their first place", QStringLiteral("/opt/homebrew/bin:/opt/x:/opt/x"), std::nullopt,
         kMacFixed + QStringList{QStringLiteral("/opt/x/python3"), kXcode, kCommandLineTools}},
        {"the stub comes just before the developer interpreter", std::nullopt, kCommandLineTools,
         kMacFixed + QStringList{QStringLiteral("/usr/bin/python3"), kCommandLineTools, kXcode}},
        {"a custom developer folder", QStringLiteral("/opt/tools/bin"), QStringLiteral("/Dev/usr/bin/python3"),
         kMacFixed + QStringList{QStringLiteral("/opt/tools/bin/python3"), QStringLiteral("/usr/bin/python3"),
                                 QStringLiteral("/Dev/usr/bin/python3"), kXcode, kCommandLineTools}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalPython::candidates(kHome, c.path, c.developer, Platform::macOS), c.expected);
    }
}

TEST(LocalPythonCandidates, LinuxListEndsWithTheDistributionInterpreter) {
    const QString home = QStringLiteral("/home/ada");
    const QStringList fixed{QStringLiteral("/usr/local/bin/python3"), QStringLiteral("/home/ada/.local/bin/python3"),
                            QStringLiteral("/home/ada/.pyenv/shims/python3")};
    const QString system = QStringLiteral("/usr/bin/python3");
    const struct {
        const char* name;
        std::optional<QString> path;
        QStringList expected;
    } cases[] = {
        {"no PATH", std::nullopt, fixed + QStringList{system}},
        {"empty PATH", QString(), fixed + QStringList{system}},
        {"a usual desktop PATH",
         QStringLiteral("/home/ada/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"),
         fixed + QStringList{QStringLiteral("/usr/local/games/python3"), QStringLiteral("/usr/games/python3"), system}},
        {"own folders come before the system interpreter", QStringLiteral("/usr/bin:/opt/tools/bin:relative"),
         fixed + QStringList{QStringLiteral("/opt/tools/bin/python3"), system}},
        {"/usr/bin/ in PATH is listed once, at its PATH place", QStringLiteral("/usr/bin/:/opt/tools/bin"),
         fixed + QStringList{system, QStringLiteral("/opt/tools/bin/python3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalPython::candidates(home, c.path, std::nullopt, Platform::linuxOS), c.expected);
        // There are no developer tools to ask on Linux.
        EXPECT_EQ(LocalPython::candidates(home, c.path, kCommandLineTools, Platform::linuxOS), c.expected);
    }
}

TEST(LocalPythonCandidates, ThisBuildSearchesTheLinuxPlaces) {
    const QStringList list = LocalPython::candidates(QStringLiteral("/home/ada"), std::nullopt, std::nullopt);
    EXPECT_TRUE(list.contains(QStringLiteral("/usr/bin/python3")));
    EXPECT_TRUE(list.contains(QStringLiteral("/usr/local/bin/python3")));
    EXPECT_FALSE(list.contains(QStringLiteral("/opt/homebrew/bin/python3")));
    EXPECT_EQ(LocalPython::problem(), LocalPython::problem(Platform::linuxOS));
}

TEST(LocalPythonDeveloper, UsesOneAbsoluteFolderWhoseInterpreterIsExecutable) {
    const QString xcodeFolder = QStringLiteral("/Applications/Xcode.app/Contents/Developer");
    const struct {
        const char* name;
        std::optional<QString> output;
        std::optional<QString> expected;
    } cases[] = {
        {"no output", std::nullopt, std::nullopt},
        {"empty output", QString(), std::nullopt},
        {"trailing line break", xcodeFolder + u'\n', kXcode},
        {"surrounding blanks", QStringLiteral("  ") + xcodeFolder + QStringLiteral(" \r\n"), kXcode},
        {"trailing slash", xcodeFolder + u'/', kXcode},
        {"two lines", xcodeFolder + QStringLiteral("\n/Library/Developer/CommandLineTools\n"), std::nullopt},
        {"a line separator inside", xcodeFolder + QStringLiteral("\u2028/x"), std::nullopt},
        {"relative folder", QStringLiteral("Applications/Xcode.app/Contents/Developer"), std::nullopt},
        {"an error message", QStringLiteral("xcode-select: error: unable to get active developer directory"),
         std::nullopt},
        {"the tools folder, not executable", QStringLiteral("/Library/Developer/CommandLineTools"), std::nullopt},
    };
    QStringList asked;
    const auto isExecutable = [&asked, &xcodeFolder](const QString& file) {
        asked.append(file);
        return file.startsWith(xcodeFolder);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalPython::developerPython(c.output, isExecutable), c.expected);
    }
    EXPECT_EQ(asked, QStringList({kXcode, kXcode, kXcode, kCommandLineTools}));
}

TEST(LocalPythonVersion, AcceptsThreeNineAndLater) {
    const struct {
        QString output;
        bool accepted;
    } cases[] = {
        {QStringLiteral("3.9\n"), true},
        {QStringLiteral("3.9"), true},
        {QStringLiteral("3.10"), true},
        {QStringLiteral("3.12\n"), true},
        {QStringLiteral("4.0"), true},
        {QStringLiteral("10.1"), true},
        {QStringLiteral(" \t3.11\r\n"), true},
        {QStringLiteral("3.beta.9"), true},
        {QStringLiteral("3..9"), true},
        {QStringLiteral("+3.+9"), true},
        {QStringLiteral("3.8.18"), false},
        {QStringLiteral("3.8"), false},
        {QStringLiteral("2.7"), false},
        {QStringLiteral("2.10"), false},
        {QStringLiteral("3"), false},
        {QString(), false},
        {QStringLiteral("\n"), false},
        {QStringLiteral("3.-9"), false},
        {QStringLiteral("-4.0"), false},
        {QStringLiteral("3.9abc"), false},
        {QStringLiteral("Python 3.9"), false},
        {QStringLiteral("3.9\n3.8"), false},
        {QStringLiteral("3. 9"), false},
        {QStringLiteral("99999999999999999999.9"), false},
        {QStringLiteral("3.99999999999999999999"), false},
        {QStringLiteral("3.9223372036854775807"), true},
        {QStringLiteral("\u0663.\u0669"), false},  // Arabic-Indic digits are not decimal text here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(LocalPython::accepts(c.output), c.accepted);
    }
}

TEST(LocalPythonSearch, ProbesExecutableCandidatesInOrderUntilOneIsAccepted) {
    const QStringList candidates{QStringLiteral("/a/python3"), QStringLiteral("/b/python3"),
                                 QStringLiteral("/c/python3"), QStringLiteral("/d/python3"),
                                 QStringLiteral("/e/python3")};
    const QSet<QString> executable{QStringLiteral("/b/python3"), QStringLiteral("/c/python3"),
                                   QStringLiteral("/d/python3"), QStringLiteral("/e/python3")};
    const QHash<QString, QString> printed{{QStringLiteral("/b/python3"), QStringLiteral("3.8\n")},
                                          {QStringLiteral("/d/python3"), QStringLiteral("3.11\n")},
                                          {QStringLiteral("/e/python3"), QStringLiteral("3.12\n")}};
    QStringList probed;
    const auto isExecutable = [&executable](const QString& file) { return executable.contains(file); };
    const auto probe = [&](const QString& file) -> std::optional<QString> {
        probed.append(file);
        if (!printed.contains(file))
            return std::nullopt;  // failed, timed out or printed too much
        return printed.value(file);
    };

    EXPECT_EQ(LocalPython::firstAccepted(candidates, isExecutable, probe), QStringLiteral("/d/python3"));
    EXPECT_EQ(probed, QStringList({QStringLiteral("/b/python3"), QStringLiteral("/c/python3"),
                                   QStringLiteral("/d/python3")}));

    probed.clear();
    EXPECT_EQ(LocalPython::firstAccepted(candidates.mid(0, 3), isExecutable, probe), std::nullopt);

    probed.clear();
    EXPECT_EQ(LocalPython::firstAccepted(candidates, isExecutable, probe, [&probed] { return probed.size() == 3; }),
              std::nullopt);
    EXPECT_EQ(probed.size(), 3);
}

TEST(LocalPythonTexts, ProblemNamesTheWayToInstallPythonOnEachSystem) {
    EXPECT_EQ(LocalPython::problem(Platform::macOS),
              QStringLiteral("Quillmoor needs Python 3.9 or later to read agents on this computer. Install Apple's "
                             "Command Line Tools with `xcode-select --install`, or Python from Homebrew or "
                             "python.org, then choose Reconnect. SSH machines keep working."));
    EXPECT_EQ(LocalPython::problem(Platform::linuxOS),
              QStringLiteral("Quillmoor needs Python 3.9 or later to read agents on this computer. Install python3 "
                             "with your system's package manager, then choose Reconnect. SSH machines keep "
                             "working."));
}

TEST(LocalPythonTexts, ArgumentsAreExact) {
    EXPECT_EQ(LocalPython::probeArguments(),
              QStringList({QStringLiteral("-c"), QStringLiteral("import sys; print('%d.%d' % sys.version_info[:2])")}));
    EXPECT_EQ(LocalPython::collectorArguments(),
              QStringList({QStringLiteral("-u"), QStringLiteral("-"), QStringLiteral("--interval"),
                           QStringLiteral("2"), QStringLiteral("--no-approvals")}));
    EXPECT_EQ(LocalPython::minimum, (LocalPython::Version{3, 9}));
}

}  // namespace
}  // namespace quillmoor::local_python_test
