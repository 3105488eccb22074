/*
 * Inspects interface parts by placing them in a temporary window and comparing the frame they
 * report, their accessibility tree and the store's state. Each check clears the shared frame
 * record, hosts its widget and runs the event loop until a new frame arrives, if one is expected.
 * Clearing must come before hosting, or a frame from an earlier drawing would end the wait. The
 * Prompter check borrows the caller's view and clicks it, while the crown check creates its own
 * crown and only looks. Reports are written last, after every rule has held.
 */
#include "app/diagnostics/keys_crown_probes.h"

#include <chrono>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/crown/diagnostic_frames.h"
#include "app/views/crown/notch_crown.h"
#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/private_files.h"
#include "core/recording/screen_recording_state.h"
#include "core/crown/crown_presentation.h"

namespace quillmoor::CrownProbes {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

constexpr int kInspectionWalkDepth = 24;
constexpr int kInspectionWalkLimit = 512;
// Only a hang reaches it: the hosted view reports its frame once drawn, and the palette
// opens once the click arrived.
constexpr auto kInspectionShowGuard = std::chrono::minutes(1);

// Fifteen significant digits without padding keep the text short: 12.0 becomes 12 and 0.1 stays
// 0.1.
QString inspectionNumber(double value) {
    return QString::number(value, 'g', 15);
}

// A frameless tool window at the screen's origin that shows without taking focus, with
// `view` borrowed for the inspection; the view goes back to its parent, hidden, and the
// window is hidden on every way out.
class InspectionHost {
public:
    InspectionHost(QWidget& view, QSize size) : m_view(view) {
        m_window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_window.setAttribute(Qt::WA_ShowWithoutActivating);
        m_window.setGeometry(0, 0, size.width(), size.height());
        // Parent, flags and visibility are noted before setParent, which changes all three.
        // Reparenting also hides a widget, so the view has to be shown again before its new window
        // appears.
        m_former = view.parentWidget();
        m_formerFlags = view.windowFlags();
        m_wasVisible = view.isVisible();
        view.setParent(&m_window, Qt::Widget);
        view.setGeometry(0, 0, size.width(), size.height());
        view.show();
        m_window.show();
    }
    // The view must leave m_window here, because a QWidget deletes its children when it is
    // destroyed. It is shown again only if it was visible before and its former parent still
    // exists; otherwise it stays hidden.
    ~InspectionHost() {
        m_window.hide();
        m_view.hide();
        m_view.setParent(m_former, m_formerFlags);
        if (m_wasVisible && m_former)
            m_view.show();
    }
    // A copy would hand the same view back a second time, so copying is ruled out.
    InspectionHost(const InspectionHost&) = delete;
    InspectionHost& operator=(const InspectionHost&) = delete;

    QWidget& window() { return m_window; }

private:
    QWidget m_window;
    QWidget& m_view;
    // Turns null if the former parent is deleted during the inspection; the view then ends up
    // without a parent and its caller must still dispose of it.
    QPointer<QWidget> m_former;
    Qt::WindowFlags m_formerFlags;
    bool m_wasVisible = false;
};

// The frame a crown inside the host last recorded under `space`, in the host's
// coordinates; empty when none was recorded.
QRectF inspectionReportedFrame(const QString& space, QWidget& host) {
    const std::optional<QRectF> frame = DiagnosticFrames::frame(space);
    if (!frame)
        return {};
    // A crown's frame is taken as relative to the crown, so the crown's position in the host is
    // added: a frame at (10, 4) in a crown at (30, 0) becomes (40, 4). Without a crown in the host
    // the frame is returned as recorded.
    const NotchCrown* crown = host.findChild<NotchCrown*>();
    if (!crown)
        return *frame;
    return frame->translated(QPointF(crown->mapTo(&host, QPoint(0, 0))));
}

QString inspectionName(const DiagnosticAccessibility& element) {
    return element.name();
}

// A button on screen: hidden widgets stay in Qt's tree but are not mounted.
bool inspectionIsButton(const DiagnosticAccessibility& element) {
    QAccessibleInterface* interface = element.element();
    return interface && interface->role() == QAccessible::Button && !interface->state().invisible;
}

void writeInspectionReport(const QJsonObject& report, const QString& path) {
    const QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (!PrivateFiles::write(bytes, path))
        //: Failure of a crown inspection when its report cannot be written.
        fail(QCoreApplication::translate("Quillmoor", "The inspection report could not be written to %1.").arg(path));
}

// One mouse event through the window's own dispatch, at `point` in its coordinates.
void sendInspectionMouse(QWidget& window, QEvent::Type type, QPointF point) {
    // A widget has a native window handle only once it has been created, which showing it does, so
    // the host must be on screen before a click is sent.
    QWindow* handle = window.windowHandle();
    if (!handle)
        fail(QStringLiteral("Could not create diagnostic Search mouse event."));
    // Qt's buttons() holds the state after the event: the left button is down after a press and up
    // after its release, while button() names the left button both times.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, point, point, handle->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    // The event goes to the QWindow and not to a widget, so Qt itself finds the widget under the
    // point. A control that is covered or misplaced would not get the click.
    QCoreApplication::sendEvent(handle, &event);
}

}  // namespace

// A rectangle at (10, 0) sized 24.5 by 32 becomes {{10, 0}, {24.5, 32}}.
QString rectText(const QRectF& rect) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(inspectionNumber(rect.x()), inspectionNumber(rect.y()), inspectionNumber(rect.width()),
             inspectionNumber(rect.height()));
}

QString pointText(const QPointF& point) {
    return QStringLiteral("{%1, %2}").arg(inspectionNumber(point.x()), inspectionNumber(point.y()));
}

// Each of the four values may differ by less than one, so 0.99 passes and 1 does not. Containment
// has no such tolerance: with bounds starting at 0, a frame at y -0.5 fails even where 0 was
// expected.
bool recordingFrameMatches(const QRectF& reported, const QRectF& expected, const QRectF& bounds) {
    const auto close = [](double a, double b) { return std::abs(a - b) < 1; };
    return !reported.isEmpty() && bounds.contains(reported) && close(reported.x(), expected.x()) &&
           close(reported.y(), expected.y()) && close(reported.width(), expected.width()) &&
           close(reported.height(), expected.height());
}

// On success the store is left with its palette open, as nothing here closes it. The view goes
// back to its former parent whether the check returns or throws.
void checkPrompterSearch(QWidget& view, QuillmoorStore& store, QSize size, const QString& report) {
    // 1
    ModuleCenter& modules = store.modules();
    // Tested before anything is hosted. The palette must be closed at the start, or the final rule
    // would hold without the click having done anything.
    require(modules.prompter().teleprompter().isActive() && modules.selected() == QuillmoorModuleID::prompter && !store.detail() &&
                !store.paletteVisible(),
            QStringLiteral("Search control inspection requires the active production Prompter stage."));

    // 2: the frame is recorded afresh by the hosted crown.
    DiagnosticFrames::record(DiagnosticFrames::search, std::nullopt);
    InspectionHost host(view, size);
    QWidget& window = host.window();
    ModuleDiagnostics::settleForPicture();
    ModuleDiagnostics::pumpUntil(
        [&window] { return !inspectionReportedFrame(DiagnosticFrames::search, window).isEmpty(); },
        kInspectionShowGuard);

    // 3
    const QRectF frame = inspectionReportedFrame(DiagnosticFrames::search, window);
    // The whole frame must lie inside the window, so its centre, which is clicked later, does too.
    require(!frame.isEmpty() && QRectF(window.rect()).contains(frame),
            QStringLiteral("Active Prompter Search must report its visible rendered frame."));

    // 4
    const QList<DiagnosticAccessibility> elements =
        DiagnosticAccessibility::elements(&window, kInspectionWalkDepth, kInspectionWalkLimit);
    // An empty tree fails: Qt builds one for every widget, so none means the walk broke.
    require(elements.size() >= 2,
            QStringLiteral("The production accessibility tree of the Prompter stage has no children."));
    // Points into the elements list, which stays alive and unchanged to the end of the function.
    const DiagnosticAccessibility* search = nullptr;
    for (const DiagnosticAccessibility& element : elements) {
        QAccessibleInterface* interface = element.element();
        // The order matters: inspectionIsButton has already ruled out a null interface when its
        // state is read. The name must match exactly.
        if (inspectionIsButton(element) && inspectionName(element) == QStringLiteral("Search Quillmoor") &&
            !interface->state().disabled) {
            search = &element;
            break;
        }
    }
    require(search != nullptr,
            QStringLiteral("Available production accessibility tree must expose an enabled Search button."));
    QAccessibleInterface* interface = search->element();
    // Only the size matters here. The accessible rectangle is in screen coordinates and is not
    // compared with the reported frame.
    require(interface && !interface->rect().isEmpty(),
            QStringLiteral("Accessible Prompter Search must have a visible control frame."));

    // 5: a press and a release where the button is drawn.
    const QPointF click = frame.center();
    // The work queued by the press runs before the release is sent. A frame at (100, 4) sized 28
    // by 24 is clicked at (114, 16).
    sendInspectionMouse(window, QEvent::MouseButtonPress, click);
    ModuleDiagnostics::settleForPicture();
    sendInspectionMouse(window, QEvent::MouseButtonRelease, click);
    ModuleDiagnostics::pumpUntil([&store] { return store.paletteVisible(); }, kInspectionShowGuard);

    // 6
    require(store.paletteVisible() && store.expanded(),
            QStringLiteral("Mouse delivery to active Prompter's rendered Search button must open the palette."));

    // 7
    writeInspectionReport(
        QJsonObject{
            {QStringLiteral("mouseInput"),
             QStringLiteral("passed: native window mouseDown/mouseUp opened production palette")},
            {QStringLiteral("accessibility"), QStringLiteral("passed enabled Search and visible frame assertions")},
            {QStringLiteral("searchFrame"), rectText(frame)},
            {QStringLiteral("windowClickPoint"), pointText(click)},
            {QStringLiteral("paletteVisible"), store.paletteVisible()},
            {QStringLiteral("expanded"), store.expanded()},
        },
        report);
}

void checkCrownControls(QuillmoorStore& store, const QString& report) {
    // 1-2
    const double width = store.collapsedWidth();
    // Fractions are rounded up so the canvas never cuts the crown: 184.5 by 32 gives 185 by 32.
    const QSize canvas(int(std::ceil(width)), int(std::ceil(store.notchHeight())));
    DiagnosticFrames::record(DiagnosticFrames::crown, std::nullopt);
    // Gives the crown a parent to return to. It is declared before the host, so the host is
    // destroyed first and hands the crown back, and then the holder deletes it.
    QWidget holder;
    auto* crown = new NotchCrown(store, {}, &holder);
    InspectionHost host(*crown, canvas);
    QWidget& window = host.window();
    ModuleDiagnostics::settleForPicture();
    // Only the recording control reports a frame: a crown without it has none to wait for.
    if (store.showsCrownRecordingControl())
        ModuleDiagnostics::pumpUntil(
            [&window] { return !inspectionReportedFrame(DiagnosticFrames::crown, window).isEmpty(); },
            kInspectionShowGuard);
    // An empty frame is a valid result here: it is what a crown without the recording control
    // yields.
    const QRectF frame = inspectionReportedFrame(DiagnosticFrames::crown, window);

    // 3
    const QList<DiagnosticAccessibility> elements =
        DiagnosticAccessibility::elements(&window, kInspectionWalkDepth, kInspectionWalkLimit);
    require(elements.size() >= 2, QStringLiteral("The production accessibility tree of the crown has no children."));
    // Holds the names of visible buttons only, so a hidden one does not trip the rules below.
    QStringList buttons;
    for (const DiagnosticAccessibility& element : elements) {
        if (inspectionIsButton(element))
            buttons << inspectionName(element);
    }

    // 4-5
    if (store.showsCrownRecordingControl()) {
        // The expected frame uses the exact width, while the window has the rounded one; the
        // tolerance of recordingFrameMatches covers small shifts between the two.
        const QRectF expected = ScreenRecordingControl::frame(QRectF(0, 0, width, store.notchHeight()));
        require(recordingFrameMatches(frame, expected, QRectF(window.rect())),
                QStringLiteral("Rendered recording control must match the panel's direct-stop hit rectangle."));
        // The control's button must carry the current action title, and neither marker button may
        // be visible beside it. The bare-crown rule below wants no frame and no buttons at all, so
        // a crown that is bare and shows the recording control fails one of the two.
        require(buttons.contains(store.screenRecording().actionTitle()) &&
                    !buttons.contains(QStringLiteral("Approval needs you. Open Inbox")) &&
                    !buttons.contains(QStringLiteral("Focus completion waiting. Open Focus")),
                QStringLiteral("Recording must expose its direct control without auxiliary marker buttons."));
    }

    // 6
    if (store.crownPresentation(store.environment().now()).width() == CrownPresentation::Width::bare)
        require(frame.isEmpty() && buttons.isEmpty(),
                QStringLiteral("A camera-only crown must not mount hidden recording, approval, or completion "
                               "buttons."));

    // 7
    writeInspectionReport(
        QJsonObject{
            {QStringLiteral("width"), width},
            {QStringLiteral("recordingFrame"), rectText(frame)},
            {QStringLiteral("buttons"), QJsonArray::fromStringList(buttons)},
            {QStringLiteral("accessibility"), QStringLiteral("inspected")},
        },
        report);
}

}  // namespace quillmoor::CrownProbes
