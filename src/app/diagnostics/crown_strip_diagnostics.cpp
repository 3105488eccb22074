#include "app/diagnostics/crown_strip_diagnostics.h"

#include <cmath>
#include <memory>

#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/panel/panel_fit.h"

using namespace Qt::StringLiterals;

namespace quillmoor::StripRouteDiagnostics {

namespace {

// The strip walk's window: frameless, never activated, fully transparent, 768 points
// wide and as tall as the panel may get, holding a fresh panel view.
class StripWalkPanel : public QWidget {
public:
    explicit StripWalkPanel(QuillmoorStore& store) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowOpacity(0);
        resize(768, int(store.panelFit().cap()));
        auto* view = new NotchView(store, NotchPointer::system(), this);
        view->setGeometry(rect());
    }
};

// A height as the shortest decimal that reads back the same, always with a fraction
// ("320.0", "412.5").
QString stripHeightText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

}  // namespace

QString shrinkSentence(QuillmoorModuleID module, double current, double previous) {
    return u"Choosing "_s + title(module) + u" must not shrink the panel under the strip: "_s +
           stripHeightText(current) + u" < "_s + stripHeightText(previous) + u"."_s;
}

int check(const std::function<void(QuillmoorStore&)>& arrange) {
    // The panel may shrink only while it settles after opening; the walk moves its own
    // uptime past that window once the opened panel has fitted, rather than waiting it out.
    StoreEnvironment environment = StoreEnvironment::system();
    const auto uptime = std::make_shared<double>(environment.uptime());
    environment.uptime = [uptime] { return *uptime; };
    QuillmoorStore store(true, std::move(environment));
    QuillmoorUXDiagnostics::prepare(store,
                                    {ThreadState::waiting, ThreadState::waiting, ThreadState::completed,
                                     ThreadState::completed, ThreadState::working, ThreadState::working},
                                    false);
    store.setSoundEnabled(false);
    ModuleCenter& modules = store.modules();

    StripWalkPanel panel(store);
    store.selectModule(QuillmoorModuleID::inbox);
    // The opening's change handling runs even though the sample store is open already.
    store.setExpanded(false);
    store.setExpanded(true);
    const auto cleanUp = qScopeGuard([&] {
        panel.hide();
        store.setExpanded(false);
        modules.stop();
    });
    panel.show();
    // Every step of a fit (the pane's measure, its report, the view's request) is queued
    // work or an animation, which the settle delivers and ends.
    ModuleDiagnostics::settleForPicture();
    *uptime += 2 * PanelFit::settle;
    if (arrange)
        arrange(store);

    double previous = store.panelFit().height();
    const QList<QuillmoorModuleID> strip = modules.settings().enabled();
    for (const QuillmoorModuleID module : strip) {
        store.selectModule(module);
        ModuleDiagnostics::settleForPicture();
        ModuleDiagnostics::require(store.expanded() && modules.selected() == module,
                                   u"Choosing "_s + title(module) + u" in the strip must keep the panel open on it."_s);
        const double current = store.panelFit().height();
        ModuleDiagnostics::require(current >= previous, shrinkSentence(module, current, previous));
        previous = current;
    }
    return int(2 * strip.size());
}

}  // namespace quillmoor::StripRouteDiagnostics
