#pragma once

// The camera mirror's card in the teleprompter editor: the live picture, mirrored like a
// looking glass, or why there is none. Leaving the screen stops the mirror.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QStackedLayout;
class QVideoFrame;

namespace quillmoor {

class BusyIndicator;
class CameraMirror;
class MirrorSession;
class ModuleEmptyState;

// The session's newest picture, flipped left to right, filling the widget (cropped) inside
// 14-point continuous corners.
class MirrorPreview : public QWidget {
    Q_OBJECT

public:
    explicit MirrorPreview(MirrorSession& session, QWidget* parent = nullptr);

    // Forgets the last picture, so a new start never shows an old face.
    void clear();
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void take(const QVideoFrame& frame);

    QImage m_picture;
};

class MirrorCard : public QWidget {
    Q_OBJECT

public:
    explicit MirrorCard(CameraMirror& mirror, QWidget* parent = nullptr);

    MirrorPreview* preview() const { return m_preview; }
    BusyIndicator* progress() const { return m_progress; }
    ModuleEmptyState* deniedState() const { return m_denied; }
    ModuleEmptyState* unavailableState() const { return m_unavailable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    CameraMirror& m_mirror;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_blank = nullptr;
    MirrorPreview* m_preview = nullptr;
    BusyIndicator* m_progress = nullptr;
    ModuleEmptyState* m_denied = nullptr;
    ModuleEmptyState* m_unavailable = nullptr;
};

}  // namespace quillmoor
