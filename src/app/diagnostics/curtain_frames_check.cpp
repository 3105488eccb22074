#include "app/diagnostics/curtain_frames_check.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/expansion_frames_check.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::CurtainFramesCheck {

namespace {

constexpr std::chrono::milliseconds kCurtainSampleInterval{16};  // a frame at 60 Hz
constexpr qint64 kCurtainSamplingNanoseconds = 300'000'000;

QString curtainText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QImage captureView(QWidget& view) {
    return ExpansionFramesCheck::capture(view).image;
}

}  // namespace

qint64 difference(const QImage& first, const QImage& second) {
    const bool comparable = !first.isNull() && !second.isNull() && first.width() == second.width() &&
                            first.height() == second.height() && first.bytesPerLine() == second.bytesPerLine() &&
                            first.depth() == 32 && second.depth() == 32 && first.constBits() && second.constBits();
    //: A self-check's failure.
    ModuleDiagnostics::require(comparable, curtainText("The curtain frames could not be compared."));
    const qsizetype stride = first.bytesPerLine();
    qint64 differing = 0;
    for (int row = 0; row < first.height(); ++row) {
        const uchar* a = first.constBits() + qsizetype(row) * stride;
        const uchar* b = second.constBits() + qsizetype(row) * stride;
        for (int column = 0; column < first.width(); ++column) {
            for (int channel = 0; channel < 4; ++channel) {
                const int at = column * 4 + channel;
                if (std::abs(int(a[at]) - int(b[at])) > kChannelTolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

void requireBaseline(qint64 baseline) {
    if (baseline <= kMinimumBaseline)
        //: A self-check's failure; %1 is a number of pixels.
        ModuleDiagnostics::fail(
            curtainText("The curtain changed only %1 pixels of the open Inbox, so this check proves nothing.")
                .arg(baseline));
}

void requireClosedFrame(int index, qint64 differing) {
    if (differing > kFrameTolerance)
        //: A self-check's failure; %1 is a frame's index, %2 a number of pixels.
        ModuleDiagnostics::fail(
            curtainText("Frame %1 after the curtain closed still differs from the curtained panel by %2 pixels.")
                .arg(index)
                .arg(differing));
}

QByteArray framesCsv(const QList<FrameLine>& lines) {
    QStringList text{QStringLiteral("frame,ms,differing_pixels")};
    for (const FrameLine& line : lines)
        text.append(QStringLiteral("%1,%2,%3").arg(line.index).arg(line.milliseconds).arg(line.differing));
    return text.join(QLatin1Char('\n')).toUtf8();
}

QString run(const QString& folder) {
    makeCheckFolder(folder);
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::waiting, ThreadState::working},
                                    false);
    ModuleDiagnostics::prepareModules(store);
    ModuleCenter& modules = store.modules();
    if (modules.selected() != QuillmoorModuleID::inbox)
        modules.setDiagnosticSelection(QuillmoorModuleID::inbox);
    store.setExpanded(true);
    ShareStateMonitor& curtain = store.curtain();

    NotchView view(store, FramesStillPointer::shared());
    QList<FrameLine> lines;
    qint64 baseline = 0;
    qint64 largest = 0;
    {
        DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::visible);
        // Each picture is the view at rest: its queued work done, its animations ended.
        ModuleDiagnostics::settleForPicture();
        const QImage open = captureView(view);
        curtain.setHideDetailsNow(true);
        ModuleDiagnostics::settleForPicture();
        const QImage curtained = captureView(view);
        baseline = difference(open, curtained);
        requireBaseline(baseline);

        // The reveal may come a turn later than the call: wait until the open panel shows
        // again, or the closing below would be sampled against a reveal still to come.
        curtain.setHideDetailsNow(false);
        ModuleDiagnostics::settleForPicture();
        ModuleDiagnostics::pumpUntil([&] { return difference(captureView(view), open) <= kFrameTolerance; },
                                     std::chrono::minutes(1));
        ModuleDiagnostics::settleForPicture();
        curtain.setHideDetailsNow(true);
        QElapsedTimer started;
        started.start();
        QList<std::pair<qint64, QImage>> frames;
        do {
            ModuleDiagnostics::pump(kCurtainSampleInterval);  // wait: poll: one frame of the sampling
            // A frame paints after the work its turn queued: on a busy machine the slice
            // may end between a refresh and the relayout it asked for.
            ModuleDiagnostics::deliverQueued();
            frames.append({started.nsecsElapsed() / 1'000'000, captureView(view)});
        } while (started.nsecsElapsed() < kCurtainSamplingNanoseconds);
        // The frames are held against this closing at rest: an open panel shrinks only in its
        // first moments, so on a busy machine the first closing may have shrunk it and this
        // one not.
        ModuleDiagnostics::settleForPicture();
        const QImage closed = captureView(view);
        for (int index = 0; index < frames.size(); ++index) {
            const qint64 differing = difference(frames.at(index).second, closed);
            lines.append(FrameLine{index, frames.at(index).first, differing});
            requireClosedFrame(index, differing);
            largest = std::max(largest, differing);
        }
        curtain.setHideDetailsNow(false);
    }

    writeCheckFile(framesCsv(lines), QDir(folder).filePath(QStringLiteral("curtain-frames.csv")));
    return QStringLiteral("Curtain closed in the first frame: %1 frames sampled, each within %2 pixels of the "
                          "curtained panel (the uncurtained panel differs by %3).")
        .arg(lines.size())
        .arg(largest)
        .arg(baseline);
}

}  // namespace quillmoor::CurtainFramesCheck
