// The UX render driver: which flag a command line selects, what each render set calls
// and writes, the panel cap the screen-height variable gives, and its failures.

#include <gtest/gtest.h>

#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ux_render_diagnostics.h"
#include "app/store/quillmoor_store.h"
#include "core/panel/panel_fit.h"

namespace uxrender_driver_test {
namespace {

using quillmoor::testing::failureOf;

using namespace quillmoor;
namespace Render = quillmoor::QuillmoorUXRenderDiagnostics;

namespace {

// Splits at spaces and drops empty parts, so an index in a Selection counts words: in "app
// --check-ux-render out" the flag is 1. Arguments that contain spaces cannot be written this way.
QStringList words(const char* line) {
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Services that record every call as one text, in order.
struct RecordingServices {
    // One list serves all the services, so comparing it checks the order between different
    // services as well as the calls themselves.
    QStringList calls;
    QStringList registry{QStringLiteral("Settings-General"), QStringLiteral("Approval-bash")};
    QStringList native{QStringLiteral("Inbox-working"), QStringLiteral("More")};
    std::optional<QString> routeFailure;

    // The functions capture this, so the recorder must outlive the run and stay where it is. They
    // read registry, native and routeFailure when called, so a test can set those fields up to the
    // moment of the run.
    Render::Services services() {
        Render::Services s;
        s.checkRoutes = [this] {
            // Noted before the failure is raised, so a failed route check still appears in the
            // calls.
            calls << QStringLiteral("routes");
            if (routeFailure)
                ModuleDiagnostics::fail(*routeFailure);
            return QStringLiteral("UX route checks passed.");
        };
        // Leaves no trace in calls, so the expected lists say nothing about whether or how often
        // the inventory is read.
        s.inventory = [this] { return registry; };
        s.renderRegistry = [this](const QString&, const std::optional<QString>& fixture) {
            // The star stands for a call without a fixture name, meaning the whole set.
            calls << QStringLiteral("registry ") + fixture.value_or(QStringLiteral("*"));
            return fixture ? QStringList{*fixture} : registry;
        };
        s.writeManifest = [this](const QStringList& names, const QString& folder, const QString& filename) {
            // The driver has to create the folder before the manifest is written, and this checks
            // it at that moment.
            EXPECT_TRUE(QFileInfo(folder).isDir());
            calls << QStringLiteral("manifest ") + filename + QLatin1Char(' ') + names.join(QLatin1Char(','));
        };
        s.renderWelcome = [this](const QString&) {
            calls << QStringLiteral("welcome");
            return QStringList{QStringLiteral("Welcome-intro"), QStringLiteral("Welcome-found")};
        };
        s.renderNative = [this](const QString&, const std::optional<QString>& fixture) {
            calls << QStringLiteral("native ") + fixture.value_or(QStringLiteral("*"));
            // A full native run answers with the registry's names too: two native and two registry
            // names make the count of 4 that is printed. With a fixture, only that name comes
            // back.
            return fixture ? QStringList{*fixture} : native + registry;
        };
        return s;
    }
};

}  // namespace

TEST(UXRenderDriverTest, SelectsTheFirstRenderFlagOfItsOwnOrderThatHasAnArgumentAfterIt) {
    // The number in a Selection is the flag's position in the words. The rows fix the priority as
    // secondary, then ux, then welcome, wherever they stand in the line. A flag in last place has
    // no argument and is passed over, so "--check-welcome-render a --check-secondary-render"
    // selects welcome.
    const struct {
        const char* arguments;
        std::optional<Render::Selection> expected;
    } cases[] = {
        {"app --check-ux-render", std::nullopt},
        {"app --check-ux-render out", Render::Selection{QStringLiteral("--check-ux-render"), 1}},
        {"app --check-ux-render out More --verbose", Render::Selection{QStringLiteral("--check-ux-render"), 1}},
        {"app --check-welcome-render out --check-ux-render out2",
         Render::Selection{QStringLiteral("--check-ux-render"), 3}},
        {"app --check-ux-render out --check-secondary-render out2",
         Render::Selection{QStringLiteral("--check-secondary-render"), 3}},
        {"app --check-welcome-render a --check-secondary-render",
         Render::Selection{QStringLiteral("--check-welcome-render"), 1}},
        {"app --check-welcome-render w", Render::Selection{QStringLiteral("--check-welcome-render"), 1}},
        {"app --check-ux-routes out", std::nullopt},
        {"app", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render::selection(words(c.arguments)), c.expected) << c.arguments;
}

TEST(UXRenderDriverTest, TheScreenHeightVariableSetsTheCapOnlyWhenItsWholeValueIsANumber) {
    // The caps fit 60 percent of the height, rounded down and held between 200 and 560: 400 gives
    // 240, 700.9 gives 420, 300 would give 180 and is raised to 200, and 1000 would give 600 and
    // is lowered to 560. Were the space in " 800" accepted, the cap would be 480, so 560 there
    // shows the value was refused.
    const struct {
        std::optional<QString> value;
        double cap;
    } cases[] = {
        {QStringLiteral("1000"), 560},  {QStringLiteral("400"), 240},   {QStringLiteral("300"), 200},
        {QStringLiteral("933.5"), 560}, {QStringLiteral("700.9"), 420}, {QStringLiteral("1e3"), 560},
        {QStringLiteral(" 800"), 560},  {QStringLiteral("400 "), 560},  {QStringLiteral("400px"), 560},
        {QStringLiteral(""), 560},      {QStringLiteral("nan"), 560},   {QStringLiteral("inf"), 560},
        {std::nullopt, 560},
    };
    for (const auto& c : cases) {
        // A new PanelFit per row starts at the default cap of 560. If screenHeight() returns
        // nothing, setScreen() is not called and that default is what the row expects.
        PanelFit fit;
        if (const auto height = Render::screenHeight(c.value))
            fit.setScreen(*height);
        EXPECT_EQ(fit.cap(), c.cap) << c.value.value_or(QStringLiteral("(unset)")).toStdString();
    }
}

TEST(UXRenderDriverTest, EachRenderSetCallsItsRenderersWritesItsManifestAndPrintsItsLines) {
    // The %1 is filled with the number of images, so the same sentence serves the full set and a
    // single capture.
    const QString native =
        QStringLiteral("Rendered %1 native UX fixtures. Sample data only; no telemetry, recording, microphone, "
                       "permission or send action.");
    const QString renderer = QStringLiteral("Renderer: Ordinary native release");
    // Here the words start with the flag itself: the flag is at 0, the folder at 1 and an optional
    // fixture name at 2. DIR is a placeholder that the loop replaces.
    const struct {
        const char* arguments;
        std::vector<const char*> calls;
        QStringList lines;
    } cases[] = {
        {"--check-ux-render DIR",
         {"routes", "native *", "manifest manifest.json Inbox-working,More,Settings-General,Approval-bash"},
         {QStringLiteral("UX route checks passed."), native.arg(4), renderer}},
        // A native capture's name: the three lines, counting one image.
        {"--check-ux-render DIR More",
         {"routes", "native More", "manifest More.json More"},
         {QStringLiteral("UX route checks passed."), native.arg(1), renderer}},
        // A registry fixture's name: that image alone, no route checks, nothing printed.
        {"--check-ux-render DIR Approval-bash",
         {"registry Approval-bash", "manifest Approval-bash.json Approval-bash"},
         {}},
        {"--check-secondary-render DIR",
         {"registry *", "manifest manifest.json Settings-General,Approval-bash"},
         {QStringLiteral("Rendered 2 isolated secondary fixtures.")}},
        // One secondary fixture still writes manifest.json.
        {"--check-secondary-render DIR Settings-General",
         {"registry Settings-General", "manifest manifest.json Settings-General"},
         {QStringLiteral("Rendered 1 isolated secondary fixtures.")}},
        // The welcome set takes no name.
        {"--check-welcome-render DIR Welcome-found",
         {"welcome", "manifest welcome.json Welcome-intro,Welcome-found"},
         {QStringLiteral("Rendered 2 inert welcome fixtures.")}},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        // The temporary path is put in after the split, so a path containing spaces still counts
        // as one argument.
        QStringList arguments = words(c.arguments);
        // The output folder is made with its parents.
        arguments.replace(1, root.filePath(QStringLiteral("a/b/out")));
        RecordingServices recorder;
        EXPECT_EQ(Render::run(arguments, recorder.services()), c.lines) << c.arguments;
        QStringList calls;
        for (const char* call : c.calls)
            calls << QString::fromUtf8(call);
        // The whole list is compared, so an extra call fails the test just as a missing one does.
        EXPECT_EQ(recorder.calls, calls) << c.arguments;
        EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("a/b/out"))).isDir());
    }
}

TEST(UXRenderDriverTest, FailuresEndTheRunBeforeAnythingLaterIsRenderedAndAnEmptySetIsNone) {
    QTemporaryDir root;
    {
        // The route checks fail: no image is written.
        RecordingServices recorder;
        recorder.routeFailure = QStringLiteral("The back title must read Inbox.");
        const QStringList arguments{QStringLiteral("--check-ux-render"), root.path()};
        // failureOf() runs the function and hands back the message of the failure it raised, so
        // the test can go on and look at the calls.
        EXPECT_EQ(failureOf([&] { Render::run(arguments, recorder.services()); }),
                  QStringLiteral("The back title must read Inbox."));
        // Neither a renderer nor the manifest follows the route checks, so a failed run leaves no
        // manifest behind.
        EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("routes")});
    }
    {
        // A file where the folder should be.
        QFile blocker(root.filePath(QStringLiteral("taken")));
        // Opening for writing creates an empty file at the path, so a folder of that name cannot
        // be made.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RecordingServices recorder;
        const QStringList arguments{QStringLiteral("--check-secondary-render"), blocker.fileName()};
        const QString sentence = failureOf([&] { Render::run(arguments, recorder.services()); });
        // Only the start is compared, because the reason after the colon comes from outside this
        // test.
        EXPECT_TRUE(sentence.startsWith(QStringLiteral("The folder ") + blocker.fileName() +
                                        QStringLiteral(" could not be created: ")))
            << sentence.toStdString();
        // The folder is made before the first service is called, so an unusable path costs no
        // rendering.
        EXPECT_TRUE(recorder.calls.isEmpty());
    }
    {
        // No registry family yet: the secondary set is empty, not an error.
        RecordingServices recorder;
        recorder.registry.clear();
        const QStringList arguments{QStringLiteral("--check-secondary-render"), root.filePath(QStringLiteral("none"))};
        EXPECT_EQ(Render::run(arguments, recorder.services()),
                  QStringList{QStringLiteral("Rendered 0 isolated secondary fixtures.")});
        // Joining an empty list gives an empty text, hence the space at the end. There is no
        // "registry *" before it, so the renderer is skipped for an empty set while the manifest
        // is still written.
        EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("manifest manifest.json ")});
    }
    {
        // No render flag with an argument: nothing runs, nothing is made.
        RecordingServices recorder;
        // The flag has no folder after it, so no selection is made and the result is an empty
        // list, not a failure.
        EXPECT_TRUE(Render::run({QStringLiteral("--check-ux-render")}, recorder.services()).isEmpty());
        EXPECT_TRUE(recorder.calls.isEmpty());
    }
}

TEST(UXRenderDriverTest, TheWelcomeSetRendersTheWelcomeViewsAtPanelWidthAndHandsThemBack) {
    QTemporaryDir root;
    QList<QWidget*> handedBack;
    // The slot is shared by the whole process, and the function put there refers to locals of this
    // test. It has to be cleared after the run, or a later welcome render would call into
    // variables that are gone.
    DiagnosticSlots::setAreaRender(
        DiagnosticSlots::RenderArea::welcome,
        [&](QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
            EXPECT_TRUE(store.diagnosticsOnly());
            QStringList names;
            for (const char* name : {"Welcome-intro", "Welcome-found"}) {
                // The label lives on the stack. If it still had a parent after render(), that
                // parent would delete it too, so render() must release it before returning.
                QLabel view(QString::fromLatin1(name));
                view.setStyleSheet(QStringLiteral("background: black; color: white;"));
                render(QString::fromLatin1(name), view);
                // The caller's view comes back to it, without a parent.
                EXPECT_EQ(view.parentWidget(), nullptr);
                names << QString::fromLatin1(name);
            }
            return names;
        });
    const QString folder = root.filePath(QStringLiteral("welcome"));
    // No services are passed, so this run takes the driver's own ones and reaches the function set
    // above through the slot.
    const QStringList lines = Render::run({QStringLiteral("--check-welcome-render"), folder});
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::welcome, {});
    EXPECT_EQ(lines, QStringList{QStringLiteral("Rendered 2 inert welcome fixtures.")});
    for (const char* name : {"Welcome-intro", "Welcome-found"}) {
        const QImage image(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull()) << name;
        // A label with one short text is much smaller than this, so the size comes from the canvas
        // and not from the view.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(768, 560)) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("welcome.json"))));
}

}  // namespace
}  // namespace uxrender_driver_test
