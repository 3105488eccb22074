/*
 * Checks how Perspective stores and drops life data, renders its pane, editor and settings, and
 * opens an interactive preview. checkRoutes works on bare ModuleCenter objects over one
 * preferences suite, where a second center on the same suite stands for a relaunch. renderAll and
 * preview work on a whole store instead and feed it life data made by sampleLife. Perspective has
 * to be enabled before it can be selected, an order all three follow. install puts them into their
 * diagnostic slots.
 */
#include "app/diagnostics/year_view_diagnostics.h"

#include <memory>
#include <optional>

#include <QtCore/QFile>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/views/year_view/year_view_settings_group.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_panel_heading.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/views/year_view/life_data_editor.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/year_view/year_view_snapshot.h"

namespace quillmoor::YearViewDiagnostics {

namespace {

using ModuleDiagnostics::require;

// Every lifespan shares the birth date in sampleLife, so fixtures differ by the number of years
// alone.
YearViewPreferences withLife(qint64 lifespanYears) {
    return YearViewPreferences{sampleLife(lifespanYears)};
}

// A preferences suite of the check's own, whose file is removed on every way out.
class IsolatedSuite {
public:
    // A random suffix gives each instance a file of its own, so runs side by side do not meet and
    // the app's own preferences are not touched. Members are ready before reset runs in the body.
    IsolatedSuite()
        : m_domain(QStringLiteral("app.quillmoor.diagnostics.perspective.") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        reset();
    }
    ~IsolatedSuite() { removeDomain(); }

    // The reference is valid until the next reset, which destroys the object behind it.
    Preferences& preferences() { return *m_preferences; }
    // Removes what the suite holds on disk and starts it empty.
    void reset() {
        // On the first call there is no settings object yet and usually no file; resetting a null
        // pointer and removing a missing file both do nothing harmful.
        removeDomain();
        m_preferences = std::make_unique<Preferences>(m_domain);
    }

private:
    void removeDomain() {
        // The settings object writes when it goes: let it go first.
        m_preferences.reset();
        QFile::remove(paths::preferencesFile(m_domain));
    }

    QString m_domain;
    std::unique_ptr<Preferences> m_preferences;
};

// Each call builds a center that knows just what the suite holds, which is how the checks below
// test reloading.
std::unique_ptr<ModuleCenter> newCenter(Preferences& suite) {
    return std::make_unique<ModuleCenter>(suite, std::nullopt);
}

// Looks for the key itself, not its content, so cleared data must leave no entry behind, not even
// an empty one.
bool storesLife(Preferences& suite) {
    return suite.contains(QString::fromLatin1(ModuleCenter::yearViewKey));
}

}  // namespace

// Valid only because 2000 is a leap year.
YearViewLifeConfiguration sampleLife(qint64 lifespanYears) {
    // 2000 is divisible by 400 and so keeps its 29 February, unlike 1900. checkRoutes uses the
    // 30th of the same month as its impossible date.
    const auto birth = YearViewBirthDate::make(2000, 2, 29);
    if (!birth)
        ModuleDiagnostics::fail(description(birth.error()));
    // The lifespan is checked against the diagnostic clock and calendar. Either error ends the
    // check with its description, so callers receive a usable value.
    const auto life = YearViewLifeConfiguration::make(*birth, lifespanYears, now(), calendar());
    if (!life)
        ModuleDiagnostics::fail(description(life.error()));
    return *life;
}

// Follows one suite through first use, consent, reload, disabling, clearing and damaged data; each
// stage relies on what the one before stored. A suite passed in must be fresh, since the first
// assertions expect Perspective off and no life data.
int checkRoutes(Preferences* suite) {
    // Declared before the centers, so it is destroyed after them and its file goes last, also when
    // an assertion throws. emplace builds it in place because the class can be neither copied nor
    // moved.
    std::optional<IsolatedSuite> own;
    if (!suite)
        suite = &own.emplace().preferences();
    Preferences& defaults = *suite;
    const auto yearView = QuillmoorModuleID::yearView;

    auto a = newCenter(defaults);
    require(!a->settings().isEnabled(yearView), QStringLiteral("Perspective must be off for a fresh install."));
    require(!a->yearView().life && !storesLife(defaults),
            QStringLiteral("No life consent must store no birth date."));
    // Selecting while disabled must be ignored and leave the inbox selected; the same call is
    // repeated after enabling, where it must work.
    a->select(yearView);
    require(a->selected() == QuillmoorModuleID::inbox, QStringLiteral("Disabled Perspective must not be selectable."));
    a->setEnabled(yearView, true);
    a->select(yearView);
    require(a->selected() == yearView, QStringLiteral("Enabled Perspective must route to its own pane."));
    require(!a->yearView().life, QStringLiteral("Opening Perspective must not invent a birth date."));

    const YearViewLifeConfiguration life = sampleLife(80);
    a->setYearView(YearViewPreferences{life});
    {
        // Built while the first center is still alive, so the data must have reached the suite
        // when it was set, not when that center is destroyed.
        const auto b = newCenter(defaults);
        require(b->yearView().life == life,
                QStringLiteral("Explicitly confirmed life data must reload from injected preferences."));
        const YearViewSnapshot reading(now(), calendar(), b->yearView().life);
        // Asks for at least one remaining week: with 80 years from 2000 the span runs to 2080.
        require(reading.life && reading.life->remainingWeeks >= 1,
                QStringLiteral("A configured life lens must have a nonnegative reading."));
    }
    // Turning the module off while its pane is open must move the selection to the inbox, but must
    // not count as clearing the data.
    a->setEnabled(yearView, false);
    require(a->selected() == QuillmoorModuleID::inbox && a->yearView().life == life,
            QStringLiteral("Disabling Perspective must close the pane and retain editable local data."));
    // The module is still disabled here, so this covers clearing from settings while Perspective
    // is off.
    a->setYearView(YearViewPreferences{});
    require(!storesLife(defaults),
            QStringLiteral("Clear life data must remove the persisted birthday, including while disabled."));
    require(!newCenter(defaults)->yearView().life,
            QStringLiteral("Cleared life data must remain cleared after reload."));

    // A birth date that does not exist.
    defaults.setData(ModuleCenter::yearViewKey,
                     QByteArrayLiteral(R"({"life":{"birthDate":{"year":2000,"month":2,"day":30},"lifespanYears":80}})"));
    {
        // Loading alone must reject the record: the life data is empty in memory and the key is
        // gone from the suite, with no setter called.
        const auto d = newCenter(defaults);
        require(!d->yearView().life && !storesLife(defaults),
                QStringLiteral("Invalid persisted life data must be discarded safely."));
    }
    // The number of require calls above; change both together.
    return 11;
}

// Opens a window on sample data and blocks until the user quits or closes it.
void preview() {
    // Created before the window, so it is destroyed after it; the view inside the window refers to
    // this store.
    auto store = std::make_unique<QuillmoorStore>(true);
    QuillmoorUXDiagnostics::prepare(*store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    false);
    ModuleDiagnostics::prepareModules(*store);
    ModuleCenter& modules = store->modules();
    // The preview runs on the real clock and calendar.
    modules.diagnosticYearView.reset();
    modules.setYearView(withLife(120));
    modules.setEnabled(QuillmoorModuleID::yearView, true);
    store->selectModule(QuillmoorModuleID::yearView);
    store->setExpanded(true);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmoor Perspective Preview · sample data"));
    // The window takes ownership as its central widget, so there is no delete here.
    auto* view = new NotchView(*store, NotchPointer::system());
    window.setCentralWidget(view);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Quillmoor"));
    QAction* quit = menu->addAction(QStringLiteral("Quit Perspective Preview"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    // The menu bar's height is added so it does not eat into the panel: a cap of 500 with a
    // 22-point bar gives 522.
    window.resize(768, int(store->panelFit().cap()) + window.menuBar()->sizeHint().height());
    // Done after the resize, since the centring uses the window's new size. Without a primary
    // screen the window stays where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // Closing the window ends the preview as the menu item does.
    QApplication::setQuitOnLastWindowClosed(true);
    window.show();
    window.activateWindow();
    QApplication::exec();
}

// Captures eight panes, then the empty editor, then the settings group. The same module center is
// changed from fixture to fixture, so the order of the blocks is part of the result.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
    ModuleCenter& modules = store.modules();
    store.resetNavigation();
    store.setExpanded(true);
    // Enabled before it is selected, because a disabled Perspective refuses selection.
    modules.setEnabled(QuillmoorModuleID::yearView, true);
    modules.select(QuillmoorModuleID::yearView);
    QStringList names;

    struct PaneFixture {
        const char* name;
        qint64 lifespan;  // 0: no life data
        YearViewLens lens;
        bool accessibility;
    };
    // The cleared row has the same inputs as the first one but follows rows with life data, so it
    // shows the pane after that data has been removed. The last row's 80 years stay set for the
    // settings fixture below.
    const PaneFixture panes[] = {
        {"Module-perspective-year", 0, YearViewLens::year, false},
        {"Module-perspective-life-setup", 0, YearViewLens::life, false},
        {"Module-perspective-life", 80, YearViewLens::life, false},
        {"Module-perspective-life-120", 120, YearViewLens::life, false},
        {"Module-perspective-beyond-horizon", 20, YearViewLens::life, false},
        {"Module-perspective-cleared", 0, YearViewLens::year, false},
        {"Module-perspective-year-accessibility", 0, YearViewLens::year, true},
        {"Module-perspective-life-accessibility", 80, YearViewLens::life, true},
    };
    for (const PaneFixture& pane : panes) {
        // Set for every row, also when empty, so no lifespan carries over from the row before.
        modules.setYearView(pane.lifespan > 0 ? withLife(pane.lifespan) : YearViewPreferences{});
        // Fixes the clock, the calendar and the lens before the view is built, so the image does
        // not depend on the day of the run.
        modules.diagnosticYearView = YearViewFixture{now(), calendar(), pane.lens};
        NotchView view(store, NotchPointer::system());
        if (pane.accessibility)
            view.context().setPreview(QuillmoorAccessibilityPreview{true, true, true});
        render(QString::fromLatin1(pane.name), view);
        names.append(QString::fromLatin1(pane.name));
    }

    {
        const QString name = QStringLiteral("Module-perspective-life-editor-empty");
        QWidget canvas;
        canvas.setAutoFillBackground(true);
        QPalette palette = canvas.palette();
        palette.setColor(QPalette::Window, QuillmoorTheme::canvas());
        canvas.setPalette(palette);
        auto* layout = new QVBoxLayout(&canvas);
        // Starts without life data, and both callbacks do nothing: the editor is pictured, not
        // operated. The canvas owns it and deletes it at the end of the block.
        auto* editor = new YearViewLifeEditor(now(), calendar(), std::nullopt, [](const YearViewLifeConfiguration&) {},
                                                 [] {}, &canvas);
        // Shown in place, not as a window of its own.
        editor->setWindowFlags(Qt::Widget);
        layout->addWidget(editor, 0, Qt::AlignCenter);
        render(name, canvas);
        names.append(name);
    }

    {
        const QString name = QStringLiteral("Module-perspective-settings");
        // Turned off for this picture while the last pane row's life data is still held, which is
        // the state the heading describes. It is turned on again after the capture.
        modules.setEnabled(QuillmoorModuleID::yearView, false);
        QWidget canvas;
        canvas.setAutoFillBackground(true);
        QPalette palette = canvas.palette();
        palette.setColor(QPalette::Window, QuillmoorTheme::canvas());
        // The text colour is set on the canvas so child widgets without a palette of their own
        // inherit it against the themed background.
        palette.setColor(QPalette::WindowText, QuillmoorTheme::text());
        canvas.setPalette(palette);
        auto* layout = new QVBoxLayout(&canvas);
        layout->setContentsMargins(16, 38, 16, 0);
        layout->setSpacing(20);
        auto* heading = new QuillmoorPanelHeading(QStringLiteral("Features"),
                                                  QStringLiteral("Your Perspective data, even while the module is off"),
                                                  &canvas);
        heading->setContentsMargins(0, 0, 0, 16);
        layout->addWidget(heading);
        layout->addWidget(new YearViewSettingsGroup(modules, &canvas));
        layout->addStretch(1);
        render(name, canvas);
        names.append(name);
        modules.setEnabled(QuillmoorModuleID::yearView, true);
    }

    // Runs after the last capture, because the fixtures have changed the life data and the
    // diagnostic clock and lens by now.
    prepare(modules);
    return names;
}

void install() {
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::yearView, renderAll);
    // The slot's store is left unused: without an argument checkRoutes makes a suite of its own
    // and removes it afterwards.
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::yearView, [](QuillmoorStore&) { return checkRoutes(); });
    // Needs no folder, since nothing is written, and answers an empty text once the preview window
    // has closed.
    DiagnosticSlots::setStep(DiagnosticSlots::Step::yearViewPreview, [](const QString&) {
        return ModuleDiagnostics::finishedCheck([] {
            preview();
            return QString();
        });
    });
}

}  // namespace quillmoor::YearViewDiagnostics
