/*
 * Renders named pictures of settings pages, sheets and notices from sample data.
 * secondaryFixtures() is the one table behind both entry points: inventory() lists its names and
 * render() draws its rows. A row's build function runs only when render() hosts it in a panel.
 * Widgets are parented to that panel, while the stores, preferences and monitors they refer to go
 * into a SecondaryKeep that lives until the row's picture is done.
 */
#include "app/diagnostics/secondary_diagnostics.h"

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QUuid>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/diagnostics/cards_fixture_panel.h"
#include "app/diagnostics/hook_review_diagnostics.h"
#include "app/diagnostics/hook_review_fixture.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/welcome_diagnostics.h"
#include "app/views/hooks/approval_install_sheet.h"
#include "app/store/removal/footprint_removal.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/views/signals/signals_settings_view.h"
#include "app/controllers/modules/module_center.h"
#include "app/platform/workspace.h"
#include "app/views/palette/action_editor.h"
#include "app/views/palette/palette_settings_group.h"
#include "app/settings_pages/problem_report_sheet.h"
#include "app/views/removal/remove_everything_group.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/settings/settings_window.h"
#include "app/store/sources/run_monitor.h"
#include "app/views/sources/run_notice_line.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/preferences.h"

namespace quillmoor::SecondaryDiagnostics {

namespace {

namespace SecondaryTheme = QuillmoorTheme;

// What a fixture's view needs to stay alive until its image is written.
using SecondaryKeep = std::vector<std::shared_ptr<void>>;

// One row of the table. Creating it makes no widget, so listing the rows stays cheap.
struct SecondaryFixture {
    // Serves as the picture's name and as the exact text that render() filters by, so it has to be
    // unique in the table.
    QString name;
    QSize size;
    QColor background;
    // When true, the panel is hosted with CardsFixturePanel::fullPreview(); otherwise the hosting
    // keeps its default preview.
    bool preview = false;
    // Returns a widget parented to `panel`. Anything else the widget points to must be pushed into
    // `keep`, because the function returns before its picture is finished.
    std::function<QWidget*(QWidget* panel, SecondaryKeep& keep)> build;
};

// The store of the settings, connections and actions fixtures: three working sample
// sessions with long names.
QuillmoorStore& secondaryStore(SecondaryKeep& keep) {
    auto store = std::make_shared<QuillmoorStore>(true);
    // The returned reference is valid only as long as `keep`. A shared_ptr<void> still destroys
    // the object as its real type, so one list can hold stores, preferences and monitors alike.
    keep.push_back(store);
    QuillmoorUXDiagnostics::prepare(*store, {ThreadState::working, ThreadState::working, ThreadState::working}, true);
    return *store;
}

// `content` padded `inset` on every edge.
QWidget* secondaryPadded(QWidget* panel, int inset, const std::function<QWidget*(QWidget*)>& content) {
    auto* holder = new QWidget(panel);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(content(holder));
    // The stretch takes the spare height, which keeps the content at the top instead of spreading
    // it over the panel.
    layout->addStretch(1);
    return holder;
}

// Sheets are dialogs; the fixtures show them inside the panel.
QWidget* secondaryEmbedded(QWidget* sheet) {
    // Dropping the dialog flag makes the sheet an ordinary child drawn within the panel instead of
    // a window of its own. It must also survive being closed, as the panel owns it.
    sheet->setWindowFlags(Qt::Widget);
    sheet->setWindowModality(Qt::NonModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    return sheet;
}

// Builds the real settings window as a child of the panel. The preferences live in memory, and
// quitting and showing the welcome do nothing, so rendering a page leaves the user's own settings
// alone.
QWidget* settingsPage(QWidget* panel, SecondaryKeep& keep, QuillmoorSettingsPage page) {
    QuillmoorStore& store = secondaryStore(keep);
    auto defaults = std::make_shared<Preferences>(Preferences::inMemory());
    keep.push_back(defaults);
    auto* window = new SettingsWindow(&store, page, true, panel);
    window->setWindowFlags(Qt::Widget);
    // Clears the window's own minimum so that the fixture's size decides, for example 720 wide.
    window->setMinimumSize(0, 0);
    SettingsPageServices services;
    // A bare pointer: `keep` owns the preferences and has to outlive the window.
    services.defaults = defaults.get();
    services.quit = [] {};
    services.showWelcome = [] {};
    SettingsPages::install(*window, std::move(services));
    // Selected again after install(), once the window has its pages.
    window->showPage(page);
    return window;
}

QList<MixpanelProject> secondarySampleProjects() {
    return {{QStringLiteral("Website"), 1001}, {QStringLiteral("Mobile app"), 1002}, {QStringLiteral("API"), 1003}};
}

// Shared by the four connection fixtures, which differ only in these flags. `empty` leaves out the
// account name and the projects, but the region is set either way.
QWidget* connections(QWidget* panel, SecondaryKeep& keep, bool credentials, bool empty, const QString& error,
                     bool working) {
    QuillmoorStore& store = secondaryStore(keep);
    SignalsSettingsView::Options options;
    options.monitor = &store.signalsMonitor();
    // Points into the store held by `keep`, so the view must not outlive it.
    options.diagnostic = true;
    options.fixtureHasCredentials = credentials;
    auto* view = new SignalsSettingsView(options, panel);
    SignalsConfiguration configuration;
    configuration.mixpanelRegion = QStringLiteral("eu");
    if (!empty) {
        configuration.mixpanelUsername = QStringLiteral("quillmoor-reader.a1b2c3.mp-service-account");
        configuration.mixpanelProjects = secondarySampleProjects();
    }
    view->setDiagnosticState(configuration, error, working);
    return secondaryEmbedded(view);
}

// All three callbacks are empty, so the sheet has nothing to call that could start a real removal;
// only the given phase decides what is drawn.
QWidget* removal(QWidget* panel, RemovalPhase phase) {
    return secondaryEmbedded(new RemovalSheet(std::move(phase), true, [] {}, [](const FootprintPlan&) {}, [] {}, panel));
}

// The notice is handed straight to a monitor with a default environment. The line takes that
// monitor by reference, hence its place in `keep`.
QWidget* runNotice(QWidget* panel, SecondaryKeep& keep, const RunMonitor::Notice& notice) {
    auto monitor = std::make_shared<RunMonitor>(RunMonitor::Environment{});
    monitor->diagnostic = true;
    monitor->setNotices({notice});
    keep.push_back(monitor);
    // 520 wide and centred: the side margins take the rest, so the line wraps at its width.
    constexpr int kRunNoticeWidth = 520;
    auto* holder = new QWidget(panel);
    auto* layout = new QVBoxLayout(holder);
    // A 720-wide panel gives (720 - 520) / 2 = 100 on each side and leaves 520 for the line. At
    // 500 the sum would be negative, so the 24 minimum applies and 452 remain. The panel must
    // already have its final width when this runs.
    const int side = std::max(24, (panel->width() - kRunNoticeWidth) / 2);
    layout->setContentsMargins(side, 24, side, 24);
    layout->addWidget(new RunNoticeLine(*monitor, holder));
    layout->addStretch(1);
    return holder;
}

// Builds the table anew on each call, in the order in which the pictures are listed and drawn. The
// row functions outlive this call, so they capture names, pages, phases and notices by value.
QList<SecondaryFixture> secondaryFixtures() {
    QList<SecondaryFixture> list;
    const QColor surface = SecondaryTheme::surface();
    const QColor canvas = SecondaryTheme::canvas();

    // One row for each name the hook review lists; the sample is made from that name only when the
    // row is built.
    for (const QString& name : HookReviewDiagnostics::fixtures())
        list.append({name, {760, 760}, surface, false, [name](QWidget* panel, SecondaryKeep&) -> QWidget* {
                         return new HookReviewFixture(name, HookReviewDiagnostics::sample(name), panel);
                     }});

    // Joins the page's title and the suffix into the name, so the same page can appear in several
    // variants. The helper captures the list by reference, but the stored function captures only
    // the page.
    const auto pageFixture = [&](QuillmoorSettingsPage page, const QString& suffix, int width, bool preview) {
        list.append({QStringLiteral("Settings-") + title(page) + suffix, {width, 780}, canvas, preview,
                     [page](QWidget* panel, SecondaryKeep& keep) { return settingsPage(panel, keep, page); }});
    };
    // Each page appears three times over these loops: 720 wide, 1060 wide, and 720 again with the
    // full preview. The suffix keeps the three names apart.
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages)
        pageFixture(page, QString(), 720, false);
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages)
        pageFixture(page, QStringLiteral("-wide"), 1060, false);
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages)
        pageFixture(page, QStringLiteral("-accessibility"), 720, true);
    // The features page with the size and preview of the accessibility variants above, under a
    // name that carries no page title.
    list.append({QStringLiteral("Settings-accessibility"), {720, 780}, canvas, true,
                 [](QWidget* panel, SecondaryKeep& keep) {
                     return settingsPage(panel, keep, QuillmoorSettingsPage::features);
                 }});

    const QString projectError = QStringLiteral("Enter a valid project ID. Find it in the project's Mixpanel URL.");
    list.append({QStringLiteral("Settings-connections-editor"), {600, 600}, canvas, false,
                 [](QWidget* panel, SecondaryKeep& keep) { return connections(panel, keep, false, false, {}, false); }});
    list.append({QStringLiteral("Settings-connections-empty"), {600, 600}, canvas, false,
                 [](QWidget* panel, SecondaryKeep& keep) { return connections(panel, keep, false, true, {}, false); }});
    list.append({QStringLiteral("Settings-connections-error"), {600, 600}, canvas, false,
                 [projectError](QWidget* panel, SecondaryKeep& keep) {
                     // The only connection row with credentials present; the sentence is captured
                     // as a copy because the local string is gone by the time the row is built.
                     return connections(panel, keep, true, false, projectError, false);
                 }});
    list.append({QStringLiteral("Settings-connections-busy"), {600, 600}, canvas, false,
                 [](QWidget* panel, SecondaryKeep& keep) { return connections(panel, keep, false, false, {}, true); }});

    list.append({QStringLiteral("Settings-actions-empty"), {720, 780}, canvas, false,
                 [](QWidget* panel, SecondaryKeep& keep) {
                     QuillmoorStore& store = secondaryStore(keep);
                     // Capturing by reference is fine here, since secondaryPadded calls the
                     // function before it returns.
                     return secondaryPadded(panel, 24, [&](QWidget* holder) {
                         return new PaletteSettingsGroup(store.modules().actions(), true, QList<CustomAction>(), holder);
                     });
                 }});
    list.append({QStringLiteral("Settings-action-editor"), {460, 480}, surface, false,
                 [](QWidget* panel, SecondaryKeep& keep) -> QWidget* {
                     QuillmoorStore& store = secondaryStore(keep);
                     // The draft gets a new id on every build, and the editor's callback does
                     // nothing.
                     CustomAction draft =
                         CustomAction::make(QUuid::createUuid(), QStringLiteral("Open daily workspace"), std::nullopt,
                                            CustomAction::Kind::shell, QStringLiteral("xdg-open ~/Projects"));
                     auto* editor = new ActionEditor(store.modules().actions(), draft, true, [] {}, panel);
                     editor->setMinimumSize(0, 0);
                     return secondaryEmbedded(editor);
                 }});
    // The report names this system the way the real report does.
    list.append({QStringLiteral("Settings-support"), {600, 560}, surface, false,
                 [](QWidget* panel, SecondaryKeep&) -> QWidget* {
                     // The system and model lines are sample text rather than values read from the
                     // machine, so they are the same wherever the picture is rendered.
                     const QString text = QStringLiteral(
                         "What happened:\n\nQuillmoor: 0.8\nSystem: Debian GNU/Linux 12\nModel: ThinkPad X1 "
                         "Carbon\n\nNo hang log entries.");
                     auto* sheet = new ProblemReportSheet(text, true, Workspace::system(), [] {}, panel);
                     sheet->setMinimumSize(0, 0);
                     return secondaryEmbedded(sheet);
                 }});

    // One item and one warning, enough to fill both parts of the plan. Only the review phase below
    // carries it.
    FootprintPlan plan;
    FootprintItem item;
    item.id = QStringLiteral("preferences");
    item.symbol = QStringLiteral("gearshape");
    item.title = QStringLiteral("Quillmoor preferences");
    item.detail = QStringLiteral("Settings stored on this computer");
    item.action = FootprintItem::Action::preferences;
    plan.items = {item};
    plan.warnings = {QStringLiteral("An offline machine will keep its installed helper until you reconnect.")};
    // A failed removal is no phase kind of its own: it is the finished phase with a message, while
    // the plain finished row has an empty list.
    const QList<std::pair<QString, RemovalPhase>> phases{
        {QStringLiteral("Settings-removal-scanning"), {RemovalPhase::Kind::scanning, {}, {}}},
        {QStringLiteral("Settings-removal-review"), {RemovalPhase::Kind::review, plan, {}}},
        {QStringLiteral("Settings-removal-removing"), {RemovalPhase::Kind::removing, {}, {}}},
        {QStringLiteral("Settings-removal-finished"), {RemovalPhase::Kind::finished, {}, {}}},
        {QStringLiteral("Settings-removal-failure"),
         {RemovalPhase::Kind::finished,
          {},
          {QStringLiteral("The remote machine could not be reached. Remove its helper after reconnecting.")}}},
    };
    // The phase is copied into the function because `phases` ends with this call.
    for (const auto& [name, phase] : phases)
        list.append({name, {600, 560}, surface, false,
                     [phase](QWidget* panel, SecondaryKeep&) { return removal(panel, phase); }});

    // The install sheet over the welcome's sample plan, with no store behind it.
    list.append({QStringLiteral("Settings-approval-review"), {640, 600}, surface, false,
                 [](QWidget* panel, SecondaryKeep&) -> QWidget* {
                     // Both callbacks are empty, so the sheet shows its plan with nothing to act
                     // on it.
                     auto* sheet = new ApprovalInstallSheet(WelcomeDiagnostics::samplePlan(),
                                                            CurtainWatch::reading({}, panel), [] {}, [] {}, panel);
                     sheet->setMinimumSize(0, 0);
                     return secondaryEmbedded(sheet);
                 }});

    using Notice = RunMonitor::Notice;
    // The last notice carries two update problems at once, which shows how several are put into a
    // single line.
    const QList<std::pair<QString, Notice>> notices{
        {QStringLiteral("Run-notice-login-off"), Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff)},
        {QStringLiteral("Run-notice-login-approval"),
         Notice::loginItemProblem(LoginItemWatch::Problem::awaitingApproval)},
        {QStringLiteral("Run-notice-crashed"), Notice::crashed(7860)},
        {QStringLiteral("Run-notice-after-update"),
         Notice::afterUpdate({RunMonitor::UpdateProblem::loginItem, RunMonitor::UpdateProblem::statusLine})},
    };
    // At 720 wide, runNotice leaves a margin of 100 on each side of the line.
    for (const auto& [name, notice] : notices)
        list.append({name, {720, 780}, canvas, false,
                     [notice](QWidget* panel, SecondaryKeep& keep) { return runNotice(panel, keep, notice); }});
    return list;
}

}  // namespace

// Creates no widgets: it walks the table for its names and calls no build function.
QStringList inventory() {
    QStringList names;
    for (const SecondaryFixture& fixture : secondaryFixtures())
        names << fixture.name;
    return names;
}

// Without a fixture name it draws the whole table. A name that matches no row draws nothing and
// gives an empty list instead of a failure, so a caller can detect a mistyped name by that.
QStringList render(const QString& folder, const std::optional<QString>& fixture) {
    QStringList written;
    for (const SecondaryFixture& entry : secondaryFixtures()) {
        if (fixture && *fixture != entry.name)
            continue;
        // New for each row, so a preview set for one picture does not carry over to the next.
        CardsFixturePanel::Hosting hosting;
        hosting.size = entry.size;
        hosting.background = entry.background;
        if (entry.preview)
            hosting.preview = CardsFixturePanel::fullPreview();
        // Declared outside the render call so that it outlives the panel's drawing, and inside the
        // loop so that one row's stores are released before the next row is built.
        SecondaryKeep keep;
        CardsFixturePanel::render(folder, entry.name, hosting,
                                  [&](QWidget* panel) { return entry.build(panel, keep); });
        written << entry.name;
    }
    return written;
}

}  // namespace quillmoor::SecondaryDiagnostics
