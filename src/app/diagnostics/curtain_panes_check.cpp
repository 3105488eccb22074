/*
 * Judges views by their pixels, passing a single store through three stages: curtain down, curtain
 * up, and Clipboard revealed. For each stage a fixture builds its widget from the store, the
 * widget is put on screen, and a loop takes a picture, saves it as a PNG, has the text recognised
 * from that file and matches it against the fixture's private words. The loop ends when a small
 * predicate accepts the reading or a one-minute guard runs out, and the stage then judges the last
 * reading. The stages can't be reordered, because the curtain's state stays in the store from one
 * to the next. Failures leave as exceptions, so widgets and modules are put away by scope guards
 * and destructors.
 */
#include "app/diagnostics/curtain_panes_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

#include <QtCore/QBuffer>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/year_view_diagnostics.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/platform/text_recognition.h"
#include "app/settings_pages/settings_pages.h"
#include "app/shell/panel_capture.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/store/quillmoor_store.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/preferences.h"
#include "core/curtain/curtain.h"

namespace quillmoor::CurtainPanesCheck {

namespace {

// The threshold is info, so the debug line in curtainRead that logs the recognised words stays
// silent until this category is switched on.
Q_LOGGING_CATEGORY(lcCurtainPanes, "app.quillmoor.CurtainPanes", QtInfoMsg)

using namespace std::chrono_literals;
using ModuleDiagnostics::fail;

// Only a hang reaches this: the picture is read again each time it changes until it shows
// what the caller waits for.
constexpr std::chrono::milliseconds kCurtainShowGuard = std::chrono::minutes(1);
// Sets the image size, its device pixel ratio and the resolution stored in the PNG, which have to
// agree with one another.
constexpr int kCurtainPixelRatio = 2;
constexpr int kCurtainPanelWidth = 768;

// The module's pane in the open panel, as the user reaches it.
std::function<std::unique_ptr<QWidget>(QuillmoorStore&)> curtainPane(QuillmoorModuleID module) {
    // The module is captured by value because the returned function is kept in the static fixture
    // list long after this call has ended.
    return [module](QuillmoorStore& store) -> std::unique_ptr<QWidget> {
        // One store serves every fixture in turn, so navigation left by an earlier one, such as
        // the machines detail or the palette, is reset before this pane is chosen.
        store.resetNavigation();
        store.setExpanded(true);
        ModuleCenter& modules = store.modules();
        if (modules.selected() != module)
            modules.setDiagnosticSelection(module);
        return std::make_unique<NotchView>(store, FramesStillPointer::shared());
    };
}

// The settings window on its Machines page, drawn inert, with the pages the app installs.
class CurtainSettingsHost : public QWidget {
public:
    explicit CurtainSettingsHost(QuillmoorStore& store) : m_defaults(Preferences::inMemory()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* window = new SettingsWindow(&store, QuillmoorSettingsPage::machines, true, this);
        // With the plain widget flag the window becomes an embedded child, so the host's layout
        // sizes it and rendering the host draws it. As a window of its own it would be missing
        // from the host's picture.
        window->setWindowFlags(Qt::Widget);
        // Clears any minimum set on the window itself, which could otherwise push the host beyond
        // the fixture's fixed size.
        window->setMinimumSize(0, 0);
        SettingsPageServices services;
        services.defaults = &m_defaults;
        // Both callbacks do nothing, so a page that calls them can neither end the process nor
        // open another window during the check.
        services.quit = [] {};
        services.showWelcome = [] {};
        SettingsPages::install(*window, std::move(services));
        window->showPage(QuillmoorSettingsPage::machines);
        layout->addWidget(window);
    }

private:
    Preferences m_defaults;
};

// Display mirroring has started, on the curtain's own clock (seconds since boot).
double curtainClock() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // Whole seconds and nanoseconds are joined into one number: 12 s and 500000000 ns give 12.5.
    // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The view at twice the pixels, which small interface text needs to be read.
QImage curtainPicture(QWidget& view) {
    // Pending style and layout work is finished before the size is read and the view drawn, so the
    // picture doesn't catch widgets at stale positions.
    view.ensurePolished();
    if (QLayout* layout = view.layout())
        layout->activate();
    // The image is sized in device pixels: a view of 720 by 640 gives 1440 by 1280.
    QImage image(view.size() * kCurtainPixelRatio, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when the view's size is empty or the memory can't be had; painting on it
    // would yield nothing to read.
    if (image.isNull())
        fail(RenderError::render(RenderError::captureFailed).description);
    // Lets the view paint in its own logical coordinates across all the pixels. Without it the
    // drawing would fill only the top left quarter of the image.
    image.setDevicePixelRatio(kCurtainPixelRatio);
    // A new QImage holds uninitialised memory. Clearing it also keeps two pictures of an unchanged
    // view equal, which the wait in curtainSeenOnceShown depends on.
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// The picture as a PNG.
void curtainWritePng(QImage image, const QString& file) {
    // PNG stores resolution per metre: 2 * 96 dots per inch is 192, and 192 / 0.0254 rounds to
    // 7559. The image parameter is a copy, so the caller's picture keeps its own values for later
    // comparison.
    const int dotsPerMeter = int(std::lround(kCurtainPixelRatio * 96 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding goes to memory first, so a failure here throws before the file is touched.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        fail(RenderError::render(RenderError::encodingFailed).description);
    writeCheckFile(bytes, file);
}

// The picture in `file` read back: the words of `secrets` it shows.
Seen curtainRead(const QImage& picture, const QStringList& secrets, QuillmoorStore& store, const QString& file) {
    // The steps hand over through the file, not the picture in memory: it is written, given to the
    // crop, then read by the recogniser. Their order therefore matters, and each failure ends the
    // check with its own sentence.
    curtainWritePng(picture, file);
    if (const auto cropped = QuillmoorApp::cropToPanel(file, store); !cropped)
        fail(cropped.error().description);
    const auto recognised = TextRecognition::lines(file);
    if (!recognised)
        fail(recognised.error());
    // What the engine read, for telling a misread from a leak (sample data only).
    qCDebug(lcCurtainPanes).noquote() << QFileInfo(file).fileName() << recognised->join(QStringLiteral(" | "));
    return secretsIn(*recognised, secrets);
}

// Reads the shown view's picture until it shows what `shown` waits for: its rows fill in
// from other threads, later on a busy machine. A picture read without it is read again
// once the view draws something else; the last reading stands when the guard ends.
Seen curtainSeenOnceShown(QWidget& view, const QStringList& secrets, QuillmoorStore& store, const QString& file,
                          const std::function<bool(const Seen&)>& shown) {
    // One deadline covers all the attempts together; it isn't restarted when the picture changes.
    const QDeadlineTimer guard(kCurtainShowGuard);
    for (;;) {
        ModuleDiagnostics::settleForPicture();
        const QImage picture = curtainPicture(view);
        const Seen seen = curtainRead(picture, secrets, store, file);
        if (shown(seen))
            return seen;
        // Each poll renders the view afresh and compares it with the picture just read, so
        // recognition isn't repeated on identical pixels. The wait gets only what is left of the
        // guard, and zero once that is used up.
        const bool changed = ModuleDiagnostics::pumpUntil(
            [&view, &picture] { return curtainPicture(view) != picture; },
            std::chrono::milliseconds(std::max<qint64>(0, guard.remainingTime())));
        // Running out of time isn't a failure at this level. The last reading goes back, and the
        // caller's own test turns it into a sentence, for instance when no private word was seen.
        if (!changed)
            return seen;
    }
}

// Renders one fixture into `file` and reads its text back once it shows what `shown`
// waits for.
Seen curtainSecretsSeen(const Fixture& fixture, QuillmoorStore& store, const QString& file,
                        const std::function<bool(const Seen&)>& shown) {
    // Declared before the panel that refers to it, so the panel is destroyed first and never
    // refers to a deleted view.
    const std::unique_ptr<QWidget> view = fixture.show(store);
    // A fixture without a size is hosted in the diagnostic panel; one with a size becomes a small
    // window of its own below.
    if (!fixture.size) {
        // The panel is ordered out when it goes, whether or not the capture worked.
        DiagnosticHostPanel panel(*view, store, DiagnosticHostPanel::Visibility::visible);
        return curtainSeenOnceShown(*view, fixture.secrets, store, file, shown);
    }
    // Flags and attribute are set before show(), since changing window flags hides a visible
    // widget and the attribute matters only at the moment of showing. Together they keep the
    // window from taking the focus.
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setGeometry(QRect(QPoint(0, 0), *fixture.size));
    view->show();
    // Reading the view can throw. The guard is declared after the view, so it hides the window
    // before the view is deleted.
    const auto hideOnEveryWayOut = qScopeGuard([&view] { view->hide(); });
    return curtainSeenOnceShown(*view, fixture.secrets, store, file, shown);
}

// With the curtain down a view is read once it shows a private word; under the curtain,
// once it shows the placeholder or a word it must not.
bool curtainShowsAWord(const Seen& seen) {
    return !seen.seen.isEmpty();
}
// Accepting a leaked word as a verdict ends the wait at once, so a broken curtain is reported
// without sitting out the one-minute guard.
bool curtainShowsItsVerdict(const Seen& seen) {
    return seen.hidden || !seen.seen.isEmpty();
}

// The run's own view of that name, else the standard one.
const Fixture& curtainFixture(const QList<Fixture>& views, const QString& name) {
    // The run's own list is searched first, so a fixture there overrides the standard one of the
    // same name.
    for (const QList<Fixture>* list : {&views, &fixtures()}) {
        for (const Fixture& fixture : *list) {
            if (fixture.name == name)
                return fixture;
        }
    }
    // Reaching this is undefined behaviour, so the name must exist in fixtures(). The callers ask
    // only for "clipboard" and "notes", and both are in that list.
    Q_UNREACHABLE();
}

}  // namespace

// Each name also becomes part of an image's file name, so it has to be unique and valid there. The
// secrets must be written in lower case, because secretsIn lowers the recognised text but not the
// words.
const QList<Fixture>& fixtures() {
    using M = QuillmoorModuleID;
    const auto word = [](std::initializer_list<const char*> words) {
        QStringList list;
        for (const char* w : words)
            list.append(QString::fromUtf8(w));
        return list;
    };
    // Built on the first call and kept for the life of the process, so the returned reference,
    // which is also run's default argument, stays valid.
    static const QList<Fixture> all{
        {QStringLiteral("clipboard"), word({"redesign", "ringstate", "design.example.com"}), std::nullopt,
         curtainPane(M::clipboard)},
        {QStringLiteral("shelf"), word({"pricing v3", "launch assets", "budget-2026", "hero.png"}), std::nullopt,
         curtainPane(M::shelf)},
        {QStringLiteral("notes"), word({"pricing page", "student discount", "standup"}), std::nullopt,
         curtainPane(M::notes)},
        {QStringLiteral("today"), word({"accountant", "pricing page", "write the faq"}), std::nullopt, curtainPane(M::today)},
        {QStringLiteral("audio"), word({"nora", "studio display", "zoomaudio", "macbook"}), std::nullopt,
         curtainPane(M::audio)},
        {QStringLiteral("devices"), word({"nora", "1000xm5"}), std::nullopt, curtainPane(M::devices)},
        {QStringLiteral("flights"), word({"ryr123", "12000", "boeing"}), std::nullopt, curtainPane(M::flights)},
        {QStringLiteral("calendar"),
         word({"launch week", "standup", "design review", "studio", "dentist", "main street"}), std::nullopt,
         curtainPane(M::calendar)},
        {QStringLiteral("weather"), word({"dublin"}), std::nullopt, curtainPane(M::weather)},
        {QStringLiteral("perspective"), word({"weeks remaining", "lifespan"}), std::nullopt,
         [](QuillmoorStore& store) {
             // The sample life and the fixed year view fixture go into the module centre before
             // the pane is built; the ordinary pane builder then does the navigation.
             ModuleCenter& modules = store.modules();
             modules.setYearView(YearViewPreferences{YearViewDiagnostics::sampleLife(80)});
             modules.diagnosticYearView = YearViewFixture{
                 YearViewDiagnostics::now(), YearViewDiagnostics::calendar(), YearViewLens::life};
             return curtainPane(M::yearView)(store);
         }},
        {QStringLiteral("machines"), word({"studio", "workstation", "sample ssh"}), std::nullopt,
         [](QuillmoorStore& store) -> std::unique_ptr<QWidget> {
             // This is a detail page of the open panel, not a module's pane, so it can't use
             // curtainPane. The reset comes first because it would otherwise undo the detail just
             // opened.
             store.resetNavigation();
             store.setExpanded(true);
             store.showDetail(QuillmoorDetail::machines());
             return std::make_unique<NotchView>(store, FramesStillPointer::shared());
         }},
        {QStringLiteral("palette"), word({"supplier", "terrain", "workstation", "website", "standup"}), std::nullopt,
         [](QuillmoorStore& store) -> std::unique_ptr<QWidget> {
             store.resetNavigation();
             store.showPalette();
             return std::make_unique<NotchView>(store, FramesStillPointer::shared());
         }},
        {QStringLiteral("settings-machines"), word({"fixture-host", "studio"}), QSize(720, 640),
         [](QuillmoorStore& store) -> std::unique_ptr<QWidget> {
             // The only standard fixture with a size, so it takes the window branch of
             // curtainSecretsSeen instead of the panel.
             return std::make_unique<CurtainSettingsHost>(store);
         }},
    };
    return all;
}

Seen secretsIn(const QStringList& recognised, const QStringList& secrets) {
    // Lines are joined by line feeds, so a phrase matches only within one recognised line: "main
    // street" isn't found when "main" and "street" were read as two lines. A single word may sit
    // inside a longer one, as "nora" does in "nora's".
    const QString text = recognised.join(QLatin1Char('\n')).toLower();
    Seen result;
    for (const QString& secret : secrets) {
        if (text.contains(secret))
            result.seen.append(secret);
    }
    // The placeholder is lowered like the text, or its capital letter would keep it from matching.
    result.hidden = text.contains(Curtain::placeholder().toLower());
    return result;
}

QString wordList(const QStringList& words) {
    // The words nora and macbook become ["nora", "macbook"], and an empty list becomes []. Quotes
    // inside a word aren't escaped.
    QStringList quoted;
    for (const QString& word : words)
        quoted.append(QLatin1Char('"') + word + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString run(const QString& folder, const QList<Fixture>& views) {
    makeCheckFolder(folder);
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    false);
    ModuleDiagnostics::prepareModules(store);
    // The aircraft row, with its callsign, needs a page to link to.
    FlightsController& flights = store.modules().flights();
    if (!ServiceEndpoints::isAcceptable(flights.endpoints().flightsWeb))
        flights.setDiagnosticWeb(QUrl(QString::fromUtf16(FlightsDiagnostics::kFlightsStandInWeb)));
    // Declared after the store, so the modules are stopped before the store is destroyed, also
    // when a stage throws.
    const auto stopOnEveryWayOut = qScopeGuard([&store] { store.modules().stop(); });
    const auto file = [&folder](const QString& name) { return QDir(folder).filePath(name + QStringLiteral(".png")); };

    // This stage is the control: it shows that the recogniser can read the view at all, without
    // which an empty curtained reading would mean nothing. One private word is enough here, while
    // a single one under the curtain is a failure.
    for (const Fixture& fixture : views) {
        const Seen open = curtainSecretsSeen(fixture, store, file(QStringLiteral("Curtain-open-") + fixture.name),
                                             curtainShowsAWord);
        if (open.seen.isEmpty())
            fail(QStringLiteral("The open %1 fixture showed none of %2, so its curtained render proves nothing.")
                     .arg(fixture.name, wordList(fixture.secrets)));
    }

    // The curtain stays up in the store from here to the end of the run, so every view built after
    // this line is built under it.
    store.curtain().update({ShareTrigger::mirroring}, curtainClock());
    for (const Fixture& fixture : views) {
        const Seen curtained = curtainSecretsSeen(fixture, store, file(QStringLiteral("Curtain-") + fixture.name),
                                                  curtainShowsItsVerdict);
        // A leak is tested before the placeholder, so a view that shows both is reported for the
        // leak.
        if (!curtained.seen.isEmpty())
            fail(QStringLiteral("The curtained %1 fixture still shows %2.").arg(fixture.name, wordList(curtained.seen)));
        if (!curtained.hidden)
            fail(QStringLiteral("The curtained %1 fixture never says %2.").arg(fixture.name, Curtain::placeholder()));
    }

    // Mirroring still holds the curtain up; only the Clipboard pane is lifted. Notes is then
    // rendered as the neighbour that must stay covered.
    store.curtain().reveal(CurtainPane::clipboard);
    const Seen revealed = curtainSecretsSeen(curtainFixture(views, QStringLiteral("clipboard")), store,
                                             file(QStringLiteral("Curtain-revealed-clipboard")), curtainShowsAWord);
    const Seen notes = curtainSecretsSeen(curtainFixture(views, QStringLiteral("notes")), store,
                                          file(QStringLiteral("Curtain-revealed-clipboard-notes")),
                                          curtainShowsItsVerdict);
    // Both readings are taken before either is judged, so both images are in the folder when this
    // fails.
    ModuleDiagnostics::require(!revealed.seen.isEmpty() && notes.seen.isEmpty(),
                               QStringLiteral("Showing Clipboard until sharing ends must reveal Clipboard alone."));
    // With the standard list this counts 13 views, from 13 open, 13 curtained and 2 reveal images,
    // 28 in all.
    return QStringLiteral("Curtained %1 private views: none shows its sample private text, and a reveal shows only "
                          "its own pane.")
        .arg(views.size());
}

// Only stores the callback; nothing is rendered until the slot is called with a folder. That call
// passes no views, so it covers the standard list.
void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::curtainPanes, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([&folder] { return run(folder); });
    });
}

}  // namespace quillmoor::CurtainPanesCheck
