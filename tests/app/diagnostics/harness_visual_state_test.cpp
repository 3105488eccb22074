/*
 * Tests how visual fixtures are listed, rendered and described in a manifest. Fake renderers
 * registered in DiagnosticSlots supply names and write tiny PNGs; the inventory is drawn from
 * those names, and rendering selects from it and then checks what was written. The manifest tests
 * skip the renderers and put images into a folder themselves, since writeManifest needs just
 * names, a folder and a file name. Renderer slots and environment variables belong to the whole
 * process, so both groups of tests put them back when they end.
 */
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/store/quillmoor_settings_page.h"

namespace harness_visual_state_test {
namespace {

using quillmoor::testing::failureOf;

using namespace quillmoor;
using DiagnosticSlots::VisualFamily;

namespace {

// A PNG of the size in pixels, at the device-pixel ratio the capture path records.
void writePNG(const QString& folder, const QString& name, QSize pixels = {4, 2}, double ratio = 1) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 30, 40));
    // PNG stores density in whole dots per metre, so the ratio is rounded: 1 gives 96 / 0.0254, or
    // 3780, and 2 gives 7559. Read back, the latter is slightly under 2.
    image.setDotsPerMeterX(int(std::lround(ratio * 96 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(ratio * 96 / 0.0254)));
    // A failed ASSERT leaves only this helper; the calling test goes on with the image absent.
    ASSERT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG"));
}

// Fake family renderers: each owns some names and writes a PNG per name rendered. A
// renderer can be told to skip one of its names.
class FakeFamilies {
public:
    FakeFamilies() {
        // Drops renderers left by earlier code, so that the inventory holds nothing but the names
        // below.
        DiagnosticSlots::clear();
        // Listed out of registry order: the registry's order wins.
        add(VisualFamily::secondary, {QStringLiteral("Hook-review"), QStringLiteral("Settings-General-wide"),
                                      QStringLiteral("Settings-General"), QStringLiteral("Run-notice-crashed")});
        add(VisualFamily::approval,
            {QStringLiteral("Approval-card-short"), QStringLiteral("Approval-card-short-accessibility")});
        add(VisualFamily::surfaceState, {QStringLiteral("Surface-idle"), QStringLiteral("Surface-busy")});
        add(VisualFamily::coreInterface, {QStringLiteral("Core-search")});
    }
    ~FakeFamilies() { DiagnosticSlots::clear(); }

    // Registers a pair of functions, one listing the names and one rendering them. The names are
    // copied into both, while skip and renderCalls are reached through this object, so changes
    // made after registration take effect. The object must therefore outlive the registration,
    // which the destructor ensures by clearing the slots.
    void add(VisualFamily family, const QStringList& names) {
        DiagnosticSlots::setVisualRenderer(
            family, {[names] { return names; },
                     [this, names](const QString& folder, const std::optional<QString>& fixture) {
                         // Counted even if no name matches, so the total shows how many families
                         // were asked and not how many images were made.
                         ++renderCalls;
                         QStringList wrote;
                         for (const QString& name : names) {
                             // The comparison is exact and case-sensitive. With no fixture given,
                             // each name passes except the skipped one.
                             if ((fixture && *fixture != name) || name == skip)
                                 continue;
                             writePNG(folder, name);
                             wrote << name;
                         }
                         return wrote;
                     }});
    }

    int renderCalls = 0;
    // A name that its renderer leaves out of both the folder and the returned list, while the
    // inventory still offers it.
    QString skip;
};

TEST(HarnessVisualState, TheInventoryKeepsRegistryOrderAndListsOnlyRegisteredNames) {
    FakeFamilies families;
    // Order is decided name by name and not family by family: Hook-review shares a family with the
    // Settings names, yet follows the Approval ones. Settings-General also comes before its wide
    // form, although it was added after it.
    EXPECT_EQ(VisualStateDiagnostics::inventory(),
              (QStringList{QStringLiteral("Settings-General"), QStringLiteral("Settings-General-wide"),
                           QStringLiteral("Run-notice-crashed"), QStringLiteral("Approval-card-short"),
                           QStringLiteral("Approval-card-short-accessibility"), QStringLiteral("Hook-review"),
                           QStringLiteral("Surface-idle"), QStringLiteral("Surface-busy"),
                           QStringLiteral("Core-search")}));
    // With no renderers left the list is empty, so the fixed names alone do not make an inventory.
    DiagnosticSlots::clear();
    EXPECT_TRUE(VisualStateDiagnostics::inventory().isEmpty());
}

TEST(HarnessVisualState, TheFixedNamesFollowThePagesAndCards) {
    EXPECT_EQ(VisualStateDiagnostics::fixtureNames().size(), 39);
    // Of the 39 names 21 belong to approval cards, which leaves 18 for everything else. Adding or
    // removing a fixture means changing both numbers.
    EXPECT_EQ(std::count_if(VisualStateDiagnostics::fixtureNames().begin(), VisualStateDiagnostics::fixtureNames().end(),
                            [](const QString& name) { return name.startsWith(QStringLiteral("Approval-")); }),
              21);
    // The settings fixtures are named after the pages' titles.
    QStringList all;
    // A page titled General yields Settings-General-wide. Renaming a page without renaming its
    // fixture breaks the comparison below.
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages)
        all << QStringLiteral("Settings-") + title(page) + QStringLiteral("-wide");
    // Only the listing half matters here; the rendering half writes nothing and is there to
    // complete the pair.
    DiagnosticSlots::setVisualRenderer(
        VisualFamily::secondary,
        {[all] { return all; }, [](const QString&, const std::optional<QString>&) { return QStringList(); }});
    EXPECT_EQ(VisualStateDiagnostics::inventory(), all);
    DiagnosticSlots::clear();
}

TEST(HarnessVisualState, RenderingByNameWritesOnlyThatFixture) {
    FakeFamilies families;
    QTemporaryDir folder;
    struct Case {
        std::optional<QString> fixture;
        QStringList written;
        QString failure;
    };
    // The lower-case name shows that selection does not ignore case. The case without a fixture
    // expects the complete inventory, taken while the fake renderers are registered.
    const QList<Case> cases{
        {QStringLiteral("Approval-card-short-accessibility"), {QStringLiteral("Approval-card-short-accessibility")}, {}},
        {QStringLiteral("Settings-General-wide"), {QStringLiteral("Settings-General-wide")}, {}},
        {std::nullopt, VisualStateDiagnostics::inventory(), {}},
        {QStringLiteral("approval-card-short"), {}, QStringLiteral("Invalid visual fixture selection or inventory.")},
        {QStringLiteral("Nope"), {}, QStringLiteral("Invalid visual fixture selection or inventory.")},
    };
    for (const Case& c : cases) {
        // The families object serves all cases, so the count has to start again for each.
        families.renderCalls = 0;
        QStringList written;
        // An empty text stands for a call that did not throw. When it does throw, written keeps
        // its empty start value, which matches the empty list of the failing cases.
        const QString failure =
            failureOf([&] { written = VisualStateDiagnostics::render(folder.path(), c.fixture); });
        const std::string label = c.fixture.value_or(QStringLiteral("(all)")).toStdString();
        EXPECT_EQ(failure, c.failure) << label;
        // Without a selection no renderer runs.
        EXPECT_EQ(families.renderCalls, c.failure.isEmpty() ? 4 : 0) << label;
        // Compared as sets because order is not the point here. Files from earlier cases remain in
        // the shared folder, so the returned list is checked and not the folder.
        EXPECT_EQ(QSet<QString>(written.begin(), written.end()), QSet<QString>(c.written.begin(), c.written.end()))
            << label;
    }
}

TEST(HarnessVisualState, ARendererThatWritesTooFewOrTwiceFails) {
    FakeFamilies families;
    QTemporaryDir folder;
    // The name is still in the inventory, so selection succeeds and the gap shows only once the
    // renderers have run.
    families.skip = QStringLiteral("Surface-busy");
    EXPECT_EQ(failureOf([&] { VisualStateDiagnostics::render(folder.path(), std::nullopt); }),
              QStringLiteral("Missing or duplicate visual fixtures."));
    // The images already written stay.
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("Surface-idle.png"))));

    // Without this reset the missing image would remain as a second fault beside the duplicate
    // name.
    families.skip.clear();
    // Surface-idle is now claimed by two families. The sentence expected is the one for a bad
    // inventory, not the one for bad output.
    families.add(VisualFamily::coreInterface, {QStringLiteral("Core-search"), QStringLiteral("Surface-idle")});
    EXPECT_EQ(failureOf([&] { VisualStateDiagnostics::render(folder.path(), std::nullopt); }),
              QStringLiteral("Invalid visual fixture selection or inventory."));
}

// Gives each test an empty folder and an environment in which the three variables are unset, then
// restores what was there before.
class HarnessManifestTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            // Presence is stored apart from the value, because qgetenv returns an empty array both
            // for an unset variable and for one set to nothing.
            m_had.append(qEnvironmentVariableIsSet(name));
            m_saved.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override {
        // The two lists were filled in the order of kVariables, so one index fits all three. The
        // bound has to grow with that array.
        for (int index = 0; index < 3; ++index) {
            if (m_had.at(index))
                qputenv(kVariables[index], m_saved.at(index));
            else
                qunsetenv(kVariables[index]);
        }
    }

    // Text that does not parse gives an empty object, so the comparison of keys is what fails
    // then.
    QJsonObject read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static constexpr const char* kVariables[3] = {"QUILLMOOR_SOURCE_REVISION", "QUILLMOOR_BASE_REVISION",
                                                  "QUILLMOOR_TOOLCHAIN"};
    QList<bool> m_had;
    QList<QByteArray> m_saved;
    QTemporaryDir m_folder;
};

TEST_F(HarnessManifestTest, TheManifestDescribesEveryImage) {
    writePNG(m_folder.path(), QStringLiteral("Settings-accessibility"), {20, 10});
    // At ratio 2 its 200 by 100 pixels are expected as 100 by 50 points.
    writePNG(m_folder.path(), QStringLiteral("Settings-General-wide"), {200, 100}, 2);
    writePNG(m_folder.path(), QStringLiteral("Approval-card-short-accessibility"), {30, 12});
    // Set but empty, in contrast to the source revision, which stays unset. The first must be
    // reported as an empty string, the second as unrecorded.
    qputenv("QUILLMOOR_BASE_REVISION", "");
    qputenv("QUILLMOOR_TOOLCHAIN", "gcc 13");
    const QStringList names{QStringLiteral("Settings-General-wide"), QStringLiteral("Settings-accessibility"),
                            QStringLiteral("Approval-card-short-accessibility")};
    VisualStateDiagnostics::writeManifest(names, m_folder.path(), QStringLiteral("modules.json"));

    const QString path = QDir(m_folder.path()).filePath(QStringLiteral("modules.json"));
    // Masks out the owner's bits and requires that neither group nor others can read the manifest.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QJsonObject manifest = read(path);
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever the order of
    // writing. A new key has to be added at its sorted place.
    EXPECT_EQ(manifest.keys(),
              (QStringList{QStringLiteral("baseRevision"), QStringLiteral("captures"), QStringLiteral("fixtures"),
                           QStringLiteral("nativeRendererVariant"), QStringLiteral("os"),
                           QStringLiteral("permissionRequests"), QStringLiteral("sampleDataOnly"),
                           QStringLiteral("sourceRevision"), QStringLiteral("systemAccessibility"),
                           QStringLiteral("toolchain")}));
    // Fixtures keep the order of the call, which differs from the order in which the images were
    // written.
    EXPECT_EQ(manifest.value(QStringLiteral("fixtures")).toVariant().toStringList(), names);
    EXPECT_EQ(manifest.value(QStringLiteral("sourceRevision")).toString(), QStringLiteral("unrecorded"));
    EXPECT_EQ(manifest.value(QStringLiteral("baseRevision")).toString(), QString());
    EXPECT_EQ(manifest.value(QStringLiteral("toolchain")).toString(), QStringLiteral("gcc 13"));
    EXPECT_EQ(manifest.value(QStringLiteral("sampleDataOnly")), QJsonValue(true));
    EXPECT_EQ(manifest.value(QStringLiteral("permissionRequests")), QJsonValue(false));
    EXPECT_EQ(manifest.value(QStringLiteral("nativeRendererVariant")).toString(),
              QStringLiteral("Ordinary native release"));
    EXPECT_EQ(manifest.value(QStringLiteral("systemAccessibility")).toObject().keys(),
              (QStringList{QStringLiteral("increaseContrast"), QStringLiteral("reduceMotion"),
                           QStringLiteral("reduceTransparency")}));
    EXPECT_FALSE(manifest.value(QStringLiteral("os")).toString().isEmpty());

    const QJsonArray captures = manifest.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), 3);
    struct Expected {
        QString variant;
        double width;
        double height;
    };
    // Rows follow the order of names. The variant goes with the accessibility ending of the name:
    // Settings-accessibility has it, Settings-General-wide does not.
    const QList<Expected> expected{{QStringLiteral("standard"), 100, 50},
                                   {QStringLiteral("accessibility"), 20, 10},
                                   {QStringLiteral("accessibility"), 30, 12}};
    for (int index = 0; index < 3; ++index) {
        const QJsonObject capture = captures.at(index).toObject();
        EXPECT_EQ(capture.keys().size(), 4);
        EXPECT_EQ(capture.value(QStringLiteral("fixture")).toString(), names.at(index));
        EXPECT_EQ(capture.value(QStringLiteral("variant")).toString(), expected.at(index).variant);
        const QJsonObject viewport = capture.value(QStringLiteral("viewport")).toObject();
        // The stored density is not an exact multiple of 96 dots per inch, yet exactly 100 points
        // are expected for the wide image, so rounding has to take place on the way.
        EXPECT_DOUBLE_EQ(viewport.value(QStringLiteral("widthPoints")).toDouble(), expected.at(index).width);
        EXPECT_DOUBLE_EQ(viewport.value(QStringLiteral("heightPoints")).toDouble(), expected.at(index).height);
        const QString digest = capture.value(QStringLiteral("sha256")).toString();
        // A SHA-256 digest has 32 bytes, hence 64 digits, and they must be lower case.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(digest).hasMatch()) << digest.toStdString();
        QFile png(QDir(m_folder.path()).filePath(names.at(index) + QStringLiteral(".png")));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        // The digest covers the bytes of the file, not the decoded pixels, so saving the same
        // picture with other metadata would change it.
        EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(png.readAll(), QCryptographicHash::Sha256).toHex()));
    }
}

TEST_F(HarnessManifestTest, ABadListOrImageWritesNothing) {
    writePNG(m_folder.path(), QStringLiteral("Good"));
    QFile corrupt(QDir(m_folder.path()).filePath(QStringLiteral("Broken.png")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // Begins like a PNG but breaks off within the signature, so the name and the first bytes look
    // right and decoding fails.
    corrupt.write("\x89PNG not really");
    corrupt.close();
    // The target is a valid image, which leaves the link itself as the only reason to refuse it.
    QFile::link(QDir(m_folder.path()).filePath(QStringLiteral("Good.png")),
                QDir(m_folder.path()).filePath(QStringLiteral("Linked.png")));
    struct Case {
        QStringList names;
        QString failure;
    };
    // Most lists begin with a good image, so a manifest written piece by piece would leave
    // something behind before the fault is met.
    const QList<Case> cases{
        {{QStringLiteral("Good"), QStringLiteral("Good")}, QStringLiteral("Duplicate visual outputs.")},
        {{QStringLiteral("Good"), QStringLiteral("Broken")}, QStringLiteral("Invalid PNG: Broken")},
        {{QStringLiteral("Good"), QStringLiteral("Absent")},
         QStringLiteral("The image %1 is missing.").arg(QDir(m_folder.path()).filePath(QStringLiteral("Absent.png")))},
        // A link is not taken for an image.
        {{QStringLiteral("Linked")},
         QStringLiteral("The image %1 could not be read.")
             .arg(QDir(m_folder.path()).filePath(QStringLiteral("Linked.png")))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] {
                      VisualStateDiagnostics::writeManifest(c.names, m_folder.path(), QStringLiteral("manifest.json"));
                  }),
                  c.failure);
        // The folder is shared by all cases, so a manifest left by one of them would fail the
        // later ones as well.
        EXPECT_FALSE(QFile::exists(QDir(m_folder.path()).filePath(QStringLiteral("manifest.json"))));
    }
}

}  // namespace

}  // namespace
}  // namespace harness_visual_state_test
