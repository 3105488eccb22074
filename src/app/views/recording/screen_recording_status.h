#pragma once

// The recording status card of the open panel: a recording starting, running (its
// elapsed time; for a timelapse the frames kept and the video they make), being saved,
// or its result (saved, or failed with the one fitting action), and the offer to finish
// a timelapse an earlier launch left unfinished. Everything is read from the controller,
// the elapsed time too: the running row is redrawn when the controller's count moves.

#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace quillmoor {

class ScreenRecordingController;
class ScreenRecordingStatusRow;

class ScreenRecordingStatus : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenRecordingStatus)

public:
    static constexpr int savedMaximumHeight = 76;
    static constexpr int failedMaximumHeight = 78;

    explicit ScreenRecordingStatus(ScreenRecordingController& controller, QWidget* parent = nullptr);

    // The text of the status row, empty when the card shows none.
    QString statusText() const;
    // "Videos/Quillmoor" under the home folder, else the full path.
    static QString moviesFolderName();

    QSize sizeHint() const override;

private:
    void rebuild();
    void refreshRow();
    QString recordingLine() const;

    ScreenRecordingController& m_controller;
    QVBoxLayout* m_layout = nullptr;
    ScreenRecordingStatusRow* m_row = nullptr;
};

}  // namespace quillmoor
