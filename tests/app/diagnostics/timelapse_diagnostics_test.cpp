#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/timelapse_diagnostics.h"

namespace Diagnostics = quillmoor::ModuleDiagnostics;

// Twice in one folder: each run keeps its own movie, and no frames folder stays behind.
TEST(TimelapseDiagnosticsTest, CompilesThreeKeptFramesIntoAMovieAndLeavesOnlyTheMovies) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRegularExpression summary(QStringLiteral(
        "^Synthetic timelapse: six frames, three kept by the Medium idle filter, compiled to (.+/timelapse-[0-9A-F-]+\\.mp4); "
        "0\\.1[23][0-9] seconds at 24 frames per second, 640×360, MP4 with no audio\\. No screen access or permission "
        "request\\.$"));
    QStringList movies;
    for (int run = 0; run < 2; ++run) {
        QString line;
        try {
            line = Diagnostics::runAsync([&] { return quillmoor::TimelapseDiagnostics::checkCompile(folder.path()); },
                                         std::chrono::minutes(1));
        } catch (const quillmoor::DiagnosticFailure& failure) {
            FAIL() << failure.what();
        }
        const auto match = summary.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        movies.append(QFileInfo(match.captured(1)).fileName());
    }
    EXPECT_NE(movies.at(0), movies.at(1));
    QStringList expected = movies;
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
}
