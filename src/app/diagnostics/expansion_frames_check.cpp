/*
 * Switches the store's expanded flag through four sequences on one shown NotchView, captures the
 * view about once per 60 Hz frame and measures the opaque island in each capture. All samples
 * gather in one in-memory list; the PNGs and "frames.csv" are written only after the host panel is
 * gone, so encoding and disk time do not stretch the sampling. The sequences depend on their
 * order, since each starts from the state the one before it left. The summary is computed from the
 * same list.
 */
#include "app/diagnostics/expansion_frames_check.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::ExpansionFramesCheck {

namespace {

constexpr std::chrono::milliseconds kExpansionSampleInterval{16};  // a frame at 60 Hz

QString expansionText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// The milliseconds of the sequence's second sample: the interval to the first frame
// after the state change; 0 with fewer than two samples.
qint64 firstInterval(const QList<Sample>& samples, const QString& sequence) {
    // Samples lie in recording order, so the second match is the first capture after the starting
    // one: "open" samples at 0, 21 and 40 ms answer 21.
    int seen = 0;
    for (const Sample& sample : samples) {
        if (sample.sequence != sequence)
            continue;
        if (++seen == 2)
            return sample.milliseconds;
    }
    return 0;
}

// Records one sequence: a sample right after the start, then one after each 1/60 s of
// the event loop while no more than `limit` has passed. `beforeCapture` runs with the
// elapsed seconds just before each capture.
void record(QList<Sample>& samples, QWidget& view, const QString& sequence, double limit,
            const std::function<void(double elapsed)>& beforeCapture = {}) {
    // The clock starts here, so callers change the store's state immediately before the call to
    // get times relative to that change.
    QElapsedTimer started;
    started.start();
    int index = 0;
    const auto elapsed = [&started] { return double(started.nsecsElapsed()) / 1e9; };
    // The limit is tested before a capture, not during it, so the last frame may finish late. With
    // a full 16 ms between captures, a limit of 0.7 s gives at most 44 samples.
    while (elapsed() <= limit) {
        // Read before the hook and the render, so their cost appears in the next sample's time and
        // not in this one's.
        const double t = elapsed();
        if (beforeCapture)
            beforeCapture(t);
        Capture frame = capture(view);
        // The time is cut to whole milliseconds: 0.0339 s is stored as 33.
        samples.append(Sample{sequence, qint64(t * 1000), frame.island, sampleFileName(sequence, index),
                              std::move(frame.image)});
        ++index;
        // Turning the event loop is what lets the view move on between captures; a plain sleep
        // would record the same picture again.
        ModuleDiagnostics::pump(kExpansionSampleInterval);  // wait: poll: one frame of the sampling
    }
}

void writePng(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    //: A self-check's failure.
    ModuleDiagnostics::require(writer.canWrite(), expansionText("The island frame could not be encoded."));
    //: A self-check's failure.
    ModuleDiagnostics::require(writer.write(image), expansionText("The island frame could not be written."));
    // The PNG is complete in memory by now, so only the file itself can fail here; that failure is
    // replaced by this check's own sentence.
    try {
        writeCheckFile(bytes, path);
    } catch (const DiagnosticFailure&) {
        ModuleDiagnostics::fail(expansionText("The island frame could not be written."));
    }
}

}  // namespace

// Expects four bytes a pixel with alpha last. Height counts from the image's top row, so clear
// rows above the island are included: opaque pixels in columns 10 to 209 and rows 4 to 31 give 200
// x 32.
IslandSize measureIsland(const QImage& image) {
    // Both bounds start outside the image, so the first opaque pixel sets them, and a right bound
    // still at -1 means that none was found.
    int left = image.width();
    int right = -1;
    int bottom = -1;
    const qsizetype stride = image.bytesPerLine();
    const uchar* bits = image.constBits();
    for (int row = 0; row < image.height(); ++row) {
        const uchar* line = bits + qsizetype(row) * stride;
        for (int column = 0; column < image.width(); ++column) {
            // Alpha is the fourth byte of a pixel: column 5 reads byte 23 of its row. An alpha of
            // 242 is skipped, 243 counts.
            if (line[column * 4 + 3] < kOpaqueAlpha)
                continue;
            left = std::min(left, column);
            right = std::max(right, column);
            // Rows are visited from top to bottom, so the last assignment is the largest row.
            bottom = row;
        }
    }
    if (right < 0)
        return {};
    return {right - left + 1, bottom + 1};
}

Capture capture(QWidget& view) {
    const int width = view.width();
    const int height = view.height();
    // Sized in the widget's logical units with the default pixel ratio of 1, so the measured sizes
    // do not depend on the screen's scaling.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    //: A self-check's failure.
    ModuleDiagnostics::require(width > 0 && height > 0 && !image.isNull(),
                               expansionText("The island frame could not be captured."));
    // A new QImage has undefined contents; without the fill, leftover bytes could be measured as
    // island.
    image.fill(Qt::transparent);
    {
        // The painter must be finished before the image is read and handed on, hence the inner
        // scope.
        QPainter painter(&image);
        // DrawChildren alone leaves out the window background, which could otherwise cover the
        // whole image and be measured as island.
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    //: A self-check's failure.
    ModuleDiagnostics::require(image.constBits() != nullptr, expansionText("The island frame could not be read."));
    return {image, measureIsland(image)};
}

// Index 7 of "open" gives "open-007.png", so names sort in recording order up to 999.
QString sampleFileName(const QString& sequence, int index) {
    return sequence + QLatin1Char('-') + QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0')) +
           QStringLiteral(".png");
}

// Fields are written unquoted, so a sequence name must not contain a comma or a line break.
QByteArray framesCsv(const QList<Sample>& samples) {
    QStringList lines{QStringLiteral("sequence,ms,width,height,file")};
    for (const Sample& sample : samples)
        lines.append(QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(sample.sequence)
                         .arg(sample.milliseconds)
                         .arg(sample.island.width)
                         .arg(sample.island.height)
                         .arg(sample.file));
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QString summary(const QList<Sample>& samples) {
    // A set, so a height that stays for several frames counts once: 32, 32, 80, 120 are three
    // heights.
    std::set<int> openHeights;
    QList<int> reverseHeights;
    for (const Sample& sample : samples) {
        if (sample.sequence == QStringLiteral("open"))
            openHeights.insert(sample.island.height);
        else if (sample.sequence == QStringLiteral("reverse"))
            reverseHeights.append(sample.island.height);
    }
    int largestChange = 0;
    // Compares neighbours in either direction: 32, 120, 210, 150 change by 88, 90 and 60, so 90 is
    // reported. Fewer than two samples leave 0.
    for (qsizetype i = 1; i < reverseHeights.size(); ++i)
        largestChange = std::max(largestChange, std::abs(reverseHeights.at(i) - reverseHeights.at(i - 1)));
    return QStringLiteral("Rendered %1 frames; open passed through %2 distinct heights; largest frame-to-frame height "
                          "change while reversing %3 pt; first frame interval %4 ms cold, %5 ms with the pane built "
                          "on hover.")
        .arg(samples.size())
        .arg(openHeights.size())
        .arg(largestChange)
        .arg(firstInterval(samples, QStringLiteral("open")))
        .arg(firstInterval(samples, QStringLiteral("hover")));
}

QString run(const QString& folder) {
    makeCheckFolder(folder);
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working}, false);
    ModuleDiagnostics::prepareModules(store);
    ModuleCenter& modules = store.modules();
    if (modules.selected() != QuillmoorModuleID::today)
        modules.setDiagnosticSelection(QuillmoorModuleID::today);
    store.setExpanded(false);

    NotchView view(store, FramesStillPointer::shared());
    QList<Sample> samples;
    {
        DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::visible);
        // Lets the closed view come to rest, so that the first sequence does not record the tail
        // of its setup.
        ModuleDiagnostics::settleForPicture();

        store.setExpanded(true);
        record(samples, view, QStringLiteral("open"), 0.7);
        store.setExpanded(false);
        record(samples, view, QStringLiteral("close"), 0.6);
        store.setExpanded(true);
        bool reversed = false;
        // The hook runs before each capture and closes the island at the first sample from 0.15 s
        // on: with samples at 0.140 and 0.157 s, at the latter. The flag makes this happen once,
        // which leaves about 0.65 s to record the way back.
        record(samples, view, QStringLiteral("reverse"), 0.8, [&](double elapsed) {
            if (!reversed && elapsed >= 0.15) {
                reversed = true;
                store.setExpanded(false);
            }
        });
        // The reversal left the store closed; the view settles before the pane is warmed, so the
        // two do not overlap.
        ModuleDiagnostics::settleForPicture();
        modules.panelWarming = true;
        view.refresh();
        // The warmed content's mount, layout and fit are queued work.
        ModuleDiagnostics::settleForPicture();
        store.setExpanded(true);
        // Cleared only after the store is expanded, so there is no moment between warming and
        // opening when both flags are off.
        modules.panelWarming = false;
        record(samples, view, QStringLiteral("hover"), 0.7);
    }

    const QDir directory(folder);
    for (const Sample& sample : samples)
        writePng(sample.image, directory.filePath(sample.file));
    // Written last, so the table exists only once every image it names has been written.
    writeCheckFile(framesCsv(samples), directory.filePath(QStringLiteral("frames.csv")));
    return summary(samples);
}

}  // namespace quillmoor::ExpansionFramesCheck
