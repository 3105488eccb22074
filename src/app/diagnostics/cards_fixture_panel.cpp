/*
 * Turns a view built by a callback into a PNG without putting it on the screen. render() sets up
 * the panel and its view context, lets the callback build the view, runs the event loop so it
 * settles, and captures the panel.
 */
#include "app/diagnostics/cards_fixture_panel.h"

#include <QtCore/QDir>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/shell/panel_capture.h"

namespace quillmoor::CardsFixturePanel {

QuillmoorAccessibilityPreview fullPreview() {
    return {true, true, true};
}

void render(const QString& folder, const QString& name, const Hosting& hosting,
            const std::function<QWidget*(QWidget* panel)>& makeView) {
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt still lays out and paints the panel as if shown, but no window appears.
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.setFixedSize(hosting.size);
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, hosting.background);
    panel.setPalette(palette);

    ViewContext context;
    context.setPreview(hosting.preview);
    context.setApprovalVisualState(hosting.approvalVisualState);
    context.setCurtain(hosting.curtain);
    if (hosting.reveal)
        context.setRevealCurtainPane(*hosting.reveal);
    // Attached before makeView, so the view can already find the context while it is being built,
    // and again below once the view is in the panel.
    ViewContext::attach(&panel, &context);

    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* view = makeView(&panel);
    layout->addWidget(view);
    if (hosting.inert)
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewContext::attach(&panel, &context);

    panel.show();
    ModuleDiagnostics::settleForPicture();
    const auto written = QuillmoorApp::capture(panel, QDir(folder).filePath(name + u".png"));
    // Hidden before the result is looked at, so a failed capture also leaves no shown panel.
    panel.hide();
    if (!written)
        ModuleDiagnostics::fail(written.error().description);
}

}  // namespace quillmoor::CardsFixturePanel
