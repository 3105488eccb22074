/*
 * Runs the shelf ingress diagnostic as a whole and then tries its parts: the loader's byte budget,
 * two checks on an empty shelf and the gate that parks a continuation. The fixture points TMPDIR
 * at a private folder, so anything a run leaves behind can be found by name. The wait bound and
 * the loader's hook are shared by the whole process, so TearDown puts them back after each test.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/shelf_ingress_diagnostics.h"
#include "app/diagnostics/shelf_ingress_support.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace shelf_ingress_diagnostics_test {
namespace {

using namespace quillmoor;
using namespace std::chrono_literals;
namespace ingress = quillmoor::ShelfIngressDiagnostics;

namespace {

// The whole sentence is compared. A failed run comes back from runIngress with "failed: " in
// front, so it cannot match this by accident.
const QString kIngressLine = QStringLiteral(
    "Shelf ingress: real mixed providers, bounded prefix/preparation, full-shelf eviction, Clear/capacity fences and "
    "original safety passed.");

// A home of its own and a temporary folder of its own, so leftovers of this run (and
// of no other process) can be looked for.
class ShelfIngressTest : public ::testing::Test {
protected:
    // The old value has to be read before it is overwritten. The temporary folder itself is a
    // member, built before SetUp runs, so it is created under the previous TMPDIR.
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed assertion in the test body, so a short
        // bound or a stalling hook does not leak into the next test.
        ingress::setWaitBoundForTesting(1min);
        ShelfDropLoader::beforeProviderLoadForDiagnostics = nullptr;
        // An unset variable and an empty one both read as an empty array, so an empty TMPDIR is
        // put back as unset.
        if (m_savedTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTemp);
    }

    // Looks in two places: the private temporary folder and the directory that holds preferences
    // files. The name "x" serves just to get a path whose directory part can be taken. Callers
    // expect an empty list.
    QStringList leftovers() const {
        const QStringList pattern{QStringLiteral("ShelfIngressDiagnostics-*")};
        QStringList found = QDir(m_temp.path()).entryList(pattern, QDir::AllEntries | QDir::NoDotAndDotDot);
        found += QDir(QFileInfo(paths::preferencesFile(QStringLiteral("x"))).path())
                     .entryList(pattern, QDir::AllEntries | QDir::NoDotAndDotDot);
        return found;
    }
    QString runIngress() {
        // Turns a DiagnosticFailure into text so that both outcomes can be compared as strings.
        // Other exceptions pass through and fail the test.
        try {
            return ModuleDiagnostics::runAsync(ingress::run, 2min);
        } catch (const DiagnosticFailure& failure) {
            return QStringLiteral("failed: ") + failure.message();
        }
    }

    quillmoor::testing::TempHome m_home;
    QTemporaryDir m_temp;
    QByteArray m_savedTemp;
};

// Returns the path so that a file can be made and named in one expression. The QFile closes on
// return, so the bytes are flushed before anyone reads them. EXPECT is used because ASSERT cannot
// return from a function that has a value.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

// Sets the length without writing content, so where the file system supports sparse files a file
// over 10 MiB costs almost no time or disk.
QString sparseFile(const QString& path, qint64 size) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    return path;
}

}  // namespace

// The real controller, loader and providers pass; the suite and scratch folder go.
TEST_F(ShelfIngressTest, RunPassesAndLeavesNoSuiteOrScratchFolder) {
    EXPECT_EQ(runIngress(), kIngressLine);
    EXPECT_EQ(leftovers(), QStringList());
}

// A loader that never answers ends the run with the timed-out sentence after the
// bound, and the failed run cleans up just the same.
TEST_F(ShelfIngressTest, StalledLoaderTimesOutAndStillCleansUp) {
    ingress::setWaitBoundForTesting(50ms);
    // The hook is handed the continuation of the load and drops it without calling it, so the load
    // never proceeds and the 50 ms bound has to end the run.
    ShelfDropLoader::beforeProviderLoadForDiagnostics = [](std::function<void()>) {};
    EXPECT_EQ(runIngress(), QStringLiteral("failed: Shelf ingress diagnostic timed out."));
    EXPECT_EQ(leftovers(), QStringList());
    // This is checked before TearDown clears the hook, so the run itself must have reset it on its
    // way out.
    EXPECT_FALSE(ShelfDropLoader::beforeProviderLoadForDiagnostics);
}

// What the loader keeps and charges for real providers within a budget.
TEST_F(ShelfIngressTest, LoaderChargesUtf8BytesAndRefusesBySize) {
    const QString folder = m_temp.path();
    // Takes 12 bytes in UTF-8: five letters, two spaces, two bytes for é and three for 水. As
    // UTF-16 it takes 18 bytes, or 20 with the mark, so a charge of 12 shows that the decoded text
    // is counted and not the file's size.
    const QString unicode = QStringLiteral("Notch é 水");
    QStringEncoder withBom(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    QStringEncoder littleEndian(QStringConverter::Utf16LE);
    const QString bomFile = writeFile(folder + QStringLiteral("/bom.txt"), withBom.encode(unicode));
    const QString leFile = writeFile(folder + QStringLiteral("/le.txt"), littleEndian.encode(unicode));
    // One byte more than 10 MiB (10,485,760).
    const QString huge = sparseFile(folder + QStringLiteral("/huge.txt"), 10'485'761);
    const QString png = writeFile(folder + QStringLiteral("/image.png"), QByteArray("\x01\x02\x03\x04\x05", 5));

    struct Case {
        const char* name;
        ShelfItemProviders providers;
        qint64 budget;
        qsizetype payloads;
        qint64 acceptedBytes;
        qint64 byteLimited;
        QString firstText;
    };
    const qint64 large = 134'217'728;
    // With a budget of 8, "éé" costs 4 and "four" costs 4, so "x" would make 9 and is refused. In
    // the image row the 5 bytes leave 3: "four" does not fit, but "end" does, which brings the
    // total to exactly 8. A refusal therefore neither spends budget nor stops later items. The
    // last row has 128 MiB to spend and still refuses the large text, so that limit does not
    // depend on the budget.
    const QList<Case> cases{
        {"UTF-16 with a byte-order mark costs 12 UTF-8 bytes",
         {ingress::fileRepresentationProvider(QStringLiteral("text/plain;charset=utf-16"), bomFile)}, large, 1, 12, 0,
         unicode},
        {"UTF-16LE without a mark costs the same",
         {ingress::fileRepresentationProvider(QStringLiteral("text/plain;charset=utf-16le"), leFile)}, large, 1, 12, 0,
         unicode},
        {"eight bytes hold two UTF-8 texts, the third is refused",
         {ingress::stringProvider(QStringLiteral("éé")), ingress::stringProvider(QStringLiteral("four")),
          ingress::stringProvider(QStringLiteral("x"))},
         8, 2, 8, 1, QStringLiteral("éé")},
        {"image bytes share the budget and a later text still fits",
         {ingress::fileRepresentationProvider(QStringLiteral("image/png"), png),
          ingress::stringProvider(QStringLiteral("four")), ingress::stringProvider(QStringLiteral("end"))},
         8, 2, 8, 1, QString()},
        {"the sparse 10,485,761-byte file is refused and spends nothing",
         {ingress::fileRepresentationProvider(QStringLiteral("text/plain"), huge),
          ingress::stringProvider(QStringLiteral("ok"))},
         8, 1, 2, 1, QStringLiteral("ok")},
        {"the sparse file is above the text ceiling in any budget",
         {ingress::fileRepresentationProvider(QStringLiteral("text/plain"), huge)}, large, 0, 0, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShelfDropLoader::Batch batch = ingress::load(c.providers, c.budget);
        EXPECT_EQ(batch.payloads.size(), c.payloads);
        EXPECT_EQ(batch.acceptedBytes, c.acceptedBytes);
        EXPECT_EQ(batch.byteLimited, c.byteLimited);
        // A null expected text means the row does not compare text, as with the image. The second
        // test keeps first() from being called on an empty list after the size check above has
        // already failed.
        if (!c.firstText.isNull() && !batch.payloads.isEmpty()) {
            EXPECT_EQ(batch.payloads.first().text, c.firstText);
        }
    }
}

// Where a check reads the shelf's first item and nothing was admitted (a controller
// without a store keeps no text), it fails with its own sentence instead of reading it.
TEST_F(ShelfIngressTest, EmptyShelfFailsWithTheStepsSentence) {
    struct Case {
        const char* name;
        std::function<void(ShelfController&, const QString&)> check;
        QString sentence;
    };
    const QList<Case> cases{
        {"oldest repeats", ingress::checkOldestRepeats,
         QStringLiteral("Oldest owned text and image repeats must survive full-batch admission.")},
        {"link metadata", ingress::checkLinkMetadata,
         QStringLiteral("Rejected link metadata must preserve the retained item, readable index and owned file.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences defaults = Preferences::inMemory();
        // Each case gets a new controller and in-memory preferences, so nothing carries over from
        // the previous check.
        ShelfController storeless(std::nullopt, defaults);
        EXPECT_EQ(quillmoor::testing::failureOf([&] { c.check(storeless, m_temp.path()); }), c.sentence);
    }
}

// A gate passed already answers at once; releasing an empty gate does nothing.
TEST_F(ShelfIngressTest, PauseGateParksOnceAndReleasesOnce) {
    ingress::PauseGate gate;
    // An early release must not be saved up: the pause that follows still has to hold its
    // continuation, which the count of 0 confirms.
    gate.release();
    int resumed = 0;
    gate.pause([&resumed] { ++resumed; });
    gate.waitUntilPaused();
    EXPECT_EQ(resumed, 0);
    gate.release();
    // The continuation is used up by the first release, so a second one must not run it again and
    // the count stays at 1.
    gate.release();
    EXPECT_EQ(resumed, 1);
    // Nothing is parked any more, yet this must return, because the gate remembers that a pause
    // has been reached. Otherwise the test would hang here.
    gate.waitUntilPaused();
}

}  // namespace
}  // namespace shelf_ingress_diagnostics_test
