/*
 * Runs the synthetic timelapse check against a temporary folder and judges it by the sentence it
 * returns or throws. One test uses the check's default compiler twice and compares the folder's
 * contents with the movies named in the summaries. The other passes in a compiler that leaves out
 * a frame, to show that the check measures the finished movie.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/timelapse_diagnostics.h"
#include "app/controllers/recording/timelapse_compiler.h"

namespace timelapse_diagnostics_test {
namespace {

namespace Diagnostics = quillmoor::ModuleDiagnostics;

// Twice in one folder: each run keeps its own movie, and no frames folder stays behind.
TEST(TimelapseDiagnosticsTest, CompilesThreeKeptFramesIntoAMovieAndLeavesOnlyTheMovies) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Three frames at 24 per second last 0.125 seconds, and the pattern accepts 0.120 to 0.139.
    // The group captures the movie's path, which is used below to find the file in the folder.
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
            // FAIL returns from the test, so an empty line never reaches the match below.
            FAIL() << failure.what();
        }
        const auto match = summary.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        movies.append(QFileInfo(match.captured(1)).fileName());
    }
    EXPECT_NE(movies.at(0), movies.at(1));
    QStringList expected = movies;
    // The names were gathered in run order, while entryList returns them sorted by name. Comparing
    // the full listing also catches a leftover folder or a missing movie.
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
}

// A compiler that loses the last kept frame makes a movie a frame short: the check fails
// with the length it measured, not with the summary.
TEST(TimelapseDiagnosticsTest, ACompilerThatDropsAFrameFailsWithTheMoviesLength) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Passes the real compiler all frames but the last, so two of the three remain: 2 / 24 is
    // 0.083 seconds against the expected 3 / 24, or 0.125.
    const quillmoor::TimelapseDiagnostics::Compile dropsLast = [](const QStringList& frames, qint64 rate,
                                                                  const QString& movie) {
        return quillmoor::TimelapseCompiler::compile(frames.mid(0, frames.size() - 1), rate, movie);
    };
    // Stays empty if the check wrongly passes, so the comparison below fails in that case too.
    QString failure;
    try {
        Diagnostics::runAsync([&] { return quillmoor::TimelapseDiagnostics::checkCompile(folder.path(), dropsLast); },
                              std::chrono::minutes(1));
    } catch (const quillmoor::DiagnosticFailure& caught) {
        failure = caught.message();
    }
    EXPECT_EQ(failure, QStringLiteral("The recording could not be saved: The timelapse lasts 0.083 seconds, expected "
                                      "0.125."));
}

}  // namespace
}  // namespace timelapse_diagnostics_test
