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
#include "core/year_view/year_and_life_snapshot.h"

namespace quillmoor::PerspectiveDiagnostics {

namespace {

using ModuleDiagnostics::require;

PerspectivePreferences withLife(qint64 lifespanYears) {
    return PerspectivePreferences{sampleLife(lifespanYears)};
}

// A preferences suite of the check's own, whose file is removed on every way out.
class IsolatedSuite {
public:
    IsolatedSuite()
        : m_domain(QStringLiteral("app.quillmoor.diagnostics.perspective.") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        reset();
    }
    ~IsolatedSuite() { removeDomain(); }

    Preferences& preferences() { return *m_preferences; }
    // Removes what the suite holds on disk and starts it empty.
    void reset() {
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

std::unique_ptr<ModuleCenter> newCenter(Preferences& suite) {
    return std::make_unique<ModuleCenter>(suite, std::nullopt);
}

bool storesLife(Preferences& suite) {
    return suite.contains(QString::fromLatin1(ModuleCenter::perspectiveKey));
}

}  // namespace

// Valid only because 2000 is a leap year.
PerspectiveLifeConfiguration sampleLife(qint64 lifespanYears) {
    const auto birth = PerspectiveBirthDate::make(2000, 2, 29);
    if (!birth)
        ModuleDiagnostics::fail(description(birth.error()));
    const auto life = PerspectiveLifeConfiguration::make(*birth, lifespanYears, now(), calendar());
    if (!life)
        ModuleDiagnostics::fail(description(life.error()));
    return *life;
}

int checkRoutes(Preferences* suite) {
    std::optional<IsolatedSuite> own;
    if (!suite)
        suite = &own.emplace().preferences();
    Preferences& defaults = *suite;
    const auto perspective = QuillmoorModuleID::perspective;

    auto a = newCenter(defaults);
    require(!a->settings().isEnabled(perspective), QStringLiteral("Perspective must be off for a fresh install."));
    require(!a->perspective().life && !storesLife(defaults),
            QStringLiteral("No life consent must store no birth date."));
    a->select(perspective);
    require(a->selected() == QuillmoorModuleID::inbox, QStringLiteral("Disabled Perspective must not be selectable."));
    a->setEnabled(perspective, true);
    a->select(perspective);
    require(a->selected() == perspective, QStringLiteral("Enabled Perspective must route to its own pane."));
    require(!a->perspective().life, QStringLiteral("Opening Perspective must not invent a birth date."));

    const PerspectiveLifeConfiguration life = sampleLife(80);
    a->setPerspective(PerspectivePreferences{life});
    {
        const auto b = newCenter(defaults);
        require(b->perspective().life == life,
                QStringLiteral("Explicitly confirmed life data must reload from injected preferences."));
        const PerspectiveSnapshot reading(now(), calendar(), b->perspective().life);
        require(reading.life && reading.life->remainingWeeks >= 1,
                QStringLiteral("A configured life lens must have a nonnegative reading."));
    }
    a->setEnabled(perspective, false);
    require(a->selected() == QuillmoorModuleID::inbox && a->perspective().life == life,
            QStringLiteral("Disabling Perspective must close the pane and retain editable local data."));
    a->setPerspective(PerspectivePreferences{});
    require(!storesLife(defaults),
            QStringLiteral("Clear life data must remove the persisted birthday, including while disabled."));
    require(!newCenter(defaults)->perspective().life,
            QStringLiteral("Cleared life data must remain cleared after reload."));

    // A birth date that does not exist.
    defaults.setData(QString::fromLatin1(ModuleCenter::perspectiveKey),
                     QByteArrayLiteral(R"({"life":{"birthDate":{"year":2000,"month":2,"day":30},"lifespanYears":80}})"));
    {
        const auto d = newCenter(defaults);
        require(!d->perspective().life && !storesLife(defaults),
                QStringLiteral("Invalid persisted life data must be discarded safely."));
    }
    return 11;
}

void preview() {
    auto store = std::make_unique<QuillmoorStore>(true);
    QuillmoorUXDiagnostics::prepare(*store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    false);
    ModuleDiagnostics::prepareModules(*store);
    ModuleCenter& modules = store->modules();
    // The preview runs on the real clock and calendar.
    modules.diagnosticPerspective.reset();
    modules.setPerspective(withLife(120));
    modules.setEnabled(QuillmoorModuleID::perspective, true);
    store->selectModule(QuillmoorModuleID::perspective);
    store->setExpanded(true);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmoor Perspective Preview · sample data"));
    auto* view = new NotchView(*store, NotchPointer::system());
    window.setCentralWidget(view);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Quillmoor"));
    QAction* quit = menu->addAction(QStringLiteral("Quit Perspective Preview"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    window.resize(768, int(store->panelFit().cap()) + window.menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // Closing the window ends the preview as the menu item does.
    QApplication::setQuitOnLastWindowClosed(true);
    window.show();
    window.activateWindow();
    QApplication::exec();
}

QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
    ModuleCenter& modules = store.modules();
    store.resetNavigation();
    store.setExpanded(true);
    modules.setEnabled(QuillmoorModuleID::perspective, true);
    modules.select(QuillmoorModuleID::perspective);
    QStringList names;

    struct PaneFixture {
        const char* name;
        qint64 lifespan;  // 0: no life data
        PerspectiveLens lens;
        bool accessibility;
    };
    const PaneFixture panes[] = {
        {"Module-perspective-year", 0, PerspectiveLens::year, false},
        {"Module-perspective-life-setup", 0, PerspectiveLens::life, false},
        {"Module-perspective-life", 80, PerspectiveLens::life, false},
        {"Module-perspective-life-120", 120, PerspectiveLens::life, false},
        {"Module-perspective-beyond-horizon", 20, PerspectiveLens::life, false},
        {"Module-perspective-cleared", 0, PerspectiveLens::year, false},
        {"Module-perspective-year-accessibility", 0, PerspectiveLens::year, true},
        {"Module-perspective-life-accessibility", 80, PerspectiveLens::life, true},
    };
    for (const PaneFixture& pane : panes) {
        modules.setPerspective(pane.lifespan > 0 ? withLife(pane.lifespan) : PerspectivePreferences{});
        modules.diagnosticPerspective = PerspectiveFixture{now(), calendar(), pane.lens};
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
        auto* editor = new PerspectiveLifeEditor(now(), calendar(), std::nullopt, [](const PerspectiveLifeConfiguration&) {},
                                                 [] {}, &canvas);
        // Shown in place, not as a window of its own.
        editor->setWindowFlags(Qt::Widget);
        layout->addWidget(editor, 0, Qt::AlignCenter);
        render(name, canvas);
        names.append(name);
    }

    {
        const QString name = QStringLiteral("Module-perspective-settings");
        modules.setEnabled(QuillmoorModuleID::perspective, false);
        QWidget canvas;
        canvas.setAutoFillBackground(true);
        QPalette palette = canvas.palette();
        palette.setColor(QPalette::Window, QuillmoorTheme::canvas());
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
        layout->addWidget(new PerspectiveSettingsGroup(modules, &canvas));
        layout->addStretch(1);
        render(name, canvas);
        names.append(name);
        modules.setEnabled(QuillmoorModuleID::perspective, true);
    }

    prepare(modules);
    return names;
}

void install() {
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::perspective, renderAll);
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::perspective, [](QuillmoorStore&) { return checkRoutes(); });
    DiagnosticSlots::setStep(DiagnosticSlots::Step::perspectivePreview, [](const QString&) {
        return ModuleDiagnostics::finishedCheck([] {
            preview();
            return QString();
        });
    });
}

}  // namespace quillmoor::PerspectiveDiagnostics
