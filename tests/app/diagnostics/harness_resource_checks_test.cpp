#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPromise>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/resource_checks.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/platform/workspace.h"
#include "core/sources/snapshot.h"
#include "support/temp_home.h"

namespace harness_resource_checks_test {
namespace {

using namespace quillmoor;

namespace {

using LinkResult = std::expected<QString, QString>;

// Answers link questions from one settable string and keeps a log of them. canOpen goes through
// handler, so either way of asking leaves an entry in the log.
class HarnessFakeWorkspace final : public Workspace {
public:
    bool canOpen(const QUrl& url) override { return !handler(url).isEmpty(); }
    bool open(const QUrl&) override { return false; }
    bool openFolder(const QString&, const QString&) override { return false; }
    bool activate(const QString&) override { return false; }
    QString handler(const QUrl& url) override {
        // Logged before the answer is known, so a question that finds no application still counts.
        asked << url.scheme();
        return registered;
    }

    QString registered;
    QStringList asked;
};

// A resources folder as an installed copy has it, spoiled in one way per case.
enum class Spoil { none, noCollector, collectorLink, collectorFolder, sameMarks, noFullMark };

// Builds a complete folder except for the one fault named by spoil. Each fault leaves the rest
// intact, so a rejected folder can be blamed on that fault alone.
void makeResources(const QString& folder, Spoil spoil) {
    QDir(folder).mkpath(QStringLiteral("Brand"));
    const QString collector = QDir(folder).filePath(QStringLiteral("quillmoor_collector.py"));
    const QString script = QDir(folder).filePath(QStringLiteral("other.py"));
    QFile(script).open(QIODevice::WriteOnly);
    switch (spoil) {
    case Spoil::noCollector:
        break;
    case Spoil::collectorLink:
        // The link points at a real file, so a check that merely follows it would find the
        // collector present.
        QFile::link(script, collector);
        break;
    case Spoil::collectorFolder:
        QDir(folder).mkdir(QStringLiteral("quillmoor_collector.py"));
        break;
    // Cases whose fault lies in the marks, and the faultless one, get an ordinary empty collector
    // file.
    default:
        QFile(collector).open(QIODevice::WriteOnly);
    }
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::white);
    QImage full(16, 16, QImage::Format_ARGB32);
    // With sameMarks both images are 16 by 16 and white, so two files exist but do not differ.
    full.fill(spoil == Spoil::sameMarks ? Qt::white : Qt::black);
    small.save(QDir(folder).filePath(QStringLiteral("Brand/quillmoor-mark-small.png")));
    if (spoil != Spoil::noFullMark)
        full.save(QDir(folder).filePath(QStringLiteral("Brand/quillmoor-mark-full.png")));
}

TEST(HarnessResourceChecks, ResourcesAreValidOnlyWithTheCollectorAndTwoDistinctMarks) {
    struct Case {
        Spoil spoil;
        bool valid;
    };
    for (const Case& c : {Case{Spoil::none, true}, Case{Spoil::noCollector, false}, Case{Spoil::collectorLink, false},
                          Case{Spoil::collectorFolder, false}, Case{Spoil::sameMarks, false},
                          Case{Spoil::noFullMark, false}}) {
        QTemporaryDir folder;
        makeResources(folder.path(), c.spoil);
        const auto line = ResourceChecks::resources(folder.path());
        // The number printed on failure is the position in Spoil, for example 2 for collectorLink.
        EXPECT_EQ(line.has_value(), c.valid) << int(c.spoil);
        if (line) {
            EXPECT_EQ(*line, QStringLiteral("Quillmoor resources: valid; brand optical PNGs: valid; demo machine: ") +
                                 Snapshot::demo().machine.hostname);
        }
    }
    // An empty host name would let the comparison above pass with nothing after the last colon.
    EXPECT_FALSE(Snapshot::demo().machine.hostname.isEmpty());
}

TEST(HarnessResourceChecks, AThreadLinkNeedsALinkAndAnApplicationForIt) {
    quillmoor::testing::TempHome home;
    const QString thread = QStringLiteral("019a1b2c-3d4e-7f60-8a9b-0c1d2e3f4a5b");
    HarnessFakeWorkspace workspace;
    EXPECT_EQ(ResourceChecks::threadLink(thread, workspace),
              LinkResult(std::unexpected(QStringLiteral("No Codex link handler is available."))));
    // One entry means the desktop was asked exactly once, and about the codex scheme.
    EXPECT_EQ(workspace.asked, QStringList{QStringLiteral("codex")});

    workspace.registered = QStringLiteral("org.example.Codex.desktop");
    EXPECT_EQ(ResourceChecks::threadLink(thread, workspace),
              LinkResult(QStringLiteral("Thread link: codex://threads/%1; handler: org.example.Codex.desktop").arg(thread)));
    // An id the store cannot link never reaches the desktop.
    workspace.asked.clear();
    // The handler is still registered here, so this refusal can come only from the id, although
    // the sentence is the same as for a missing application.
    EXPECT_EQ(ResourceChecks::threadLink(QStringLiteral("not-a-thread"), workspace),
              LinkResult(std::unexpected(QStringLiteral("No Codex link handler is available."))));
    EXPECT_TRUE(workspace.asked.isEmpty());
}

}  // namespace

namespace {

TEST(HarnessResourceChecks, TheRecordingChecksRunInOrderAndEndWithTheTimelapseStep) {
    QTemporaryDir folder;
    // The test does not create this subfolder; it only passes the path on.
    const QString inner = QDir(folder.path()).filePath(QStringLiteral("out"));
    struct Case {
        // No value means that the step succeeds; otherwise this is the text it throws.
        std::optional<QString> timelapseFailure;
        QString last;     // the third line
        QString failure;  // else
    };
    for (const Case& c : {Case{std::nullopt, QStringLiteral("Timelapse stand-in passed."), {}},
                          Case{QStringLiteral("The timelapse has audio."), {}, QStringLiteral("The timelapse has audio.")}}) {
        // The step below holds a reference to this list, so it must not stay registered beyond
        // this pass of the loop.
        QStringList given;
        DiagnosticSlots::setStep(DiagnosticSlots::Step::screenRecordingTimelapse, [&](const QString& value) {
            given << value;
            // Finishes from the event loop, as the real compile does.
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            // The lambda shares ownership of the promise, which keeps it alive after the step has
            // returned its future, until the timer fires 10 ms later. The case is copied for the
            // same reason.
            QTimer::singleShot(10, [promise, c] {
                if (c.timelapseFailure)
                    promise->setException(DiagnosticFailure(*c.timelapseFailure));
                else
                    promise->addResult(QStringLiteral("Timelapse stand-in passed."));
                // Needed after a result and after an exception alike, as the future is not
                // finished until then.
                promise->finish();
            });
            return promise->future();
        });
        QStringList lines;
        QString failure;
        try {
            lines = ModuleDiagnostics::runAsync([&] { return ResourceChecks::screenRecording(inner); }, std::chrono::minutes(1))
                        .split(QLatin1Char('\n'));
        } catch (const DiagnosticFailure& thrown) {
            failure = thrown.message();
        }
        // Cleared before the checks, because a failing ASSERT returns at once and would leave a
        // step behind that refers to dead locals.
        DiagnosticSlots::clear();
        // Holds in the failing case too: the step was called once, with the folder unchanged.
        EXPECT_EQ(given, QStringList{inner});
        EXPECT_EQ(failure, c.failure);
        // After a failure the assignment to lines never happened, so there is nothing to compare.
        if (c.failure.isEmpty()) {
            ASSERT_EQ(lines.size(), 3);
            EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Still frame: "))) << lines.at(0).toStdString();
            EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Allocated writers with no frames: ")))
                << lines.at(1).toStdString();
            EXPECT_EQ(lines.at(2), c.last);
        }
    }
}

}  // namespace

}  // namespace
}  // namespace harness_resource_checks_test
