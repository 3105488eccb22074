#include "app/views/prompter/mirror_card.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/qevent.h>
#include <QtMultimedia/QVideoFrame>
#include <QtWidgets/QStackedLayout>

#include "app/ui/hook_sheet_parts.h"
#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/prompter/camera_mirror_session.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

constexpr double kMirrorCardRadius = 14;

QString mirrorCardText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

// ---------------------------------------------------------------- preview

MirrorPreview::MirrorPreview(MirrorSession& session, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mirrorPreview"));
    //: Screen-reader label of the camera mirror's live picture.
    setAccessibleName(mirrorCardText("Camera preview"));
    connect(&session, &MirrorSession::frameChanged, this, &MirrorPreview::take);
}

void MirrorPreview::clear() {
    m_picture = QImage();
    update();
}

void MirrorPreview::take(const QVideoFrame& frame) {
    // Only a shown preview converts pictures; a hidden one would spend the main thread.
    if (!isVisible())
        return;
    m_picture = frame.toImage();
    update();
}

void MirrorPreview::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    painter.setClipPath(continuousRoundedRect(area, kMirrorCardRadius));
    // Fill and crop: the larger of the two scales, centred.
    const QSizeF picture = m_picture.size();
    const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF drawn = picture * scale;
    const QRectF target((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    // A looking glass: left and right swap about the middle.
    painter.translate(area.width(), 0);
    painter.scale(-1, 1);
    painter.drawImage(target, m_picture);
}

// ---------------------------------------------------------------- card

MirrorCard::MirrorCard(CameraMirror& mirror, QWidget* parent) : QWidget(parent), m_mirror(mirror) {
    setObjectName(QStringLiteral("mirrorCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_blank = new QWidget(this);
    m_preview = new MirrorPreview(mirror.capture(), this);
    m_progress = new BusyIndicator(m_preview);
    m_progress->setObjectName(QStringLiteral("mirrorStarting"));
    //: The camera mirror when access to the camera is refused (Linux: the video group).
    m_denied = new ModuleEmptyState(QStringLiteral("video.slash"),
                                    mirrorCardText("Camera access is off for Quillmoor. Join the video group, then try again."),
                                    std::nullopt, {}, this);
    m_denied->setObjectName(QStringLiteral("mirrorDenied"));
    //: The camera mirror when no camera could be started.
    const QString unavailable = mirrorCardText("No camera is available. Another app may be using it.");
    //: Button of the camera mirror that tries the camera once more.
    m_unavailable = new ModuleEmptyState(QStringLiteral("video.slash"), unavailable, mirrorCardText("Try again"),
                                         [this] { m_mirror.start(); }, this);
    m_unavailable->setObjectName(QStringLiteral("mirrorUnavailable"));
    m_stack->addWidget(m_blank);
    m_stack->addWidget(m_preview);
    m_stack->addWidget(m_denied);
    m_stack->addWidget(m_unavailable);
    connect(&m_mirror, &CameraMirror::stateChanged, this, &MirrorCard::follow);
    follow();
}

void MirrorCard::follow() {
    using State = CameraMirror::State;
    const State state = m_mirror.state();
    switch (state) {
    case State::starting:
        m_preview->clear();
        [[fallthrough]];
    case State::on:
        m_stack->setCurrentWidget(m_preview);
        break;
    case State::denied:
        m_stack->setCurrentWidget(m_denied);
        break;
    case State::unavailable:
        m_stack->setCurrentWidget(m_unavailable);
        break;
    case State::off:
        m_stack->setCurrentWidget(m_blank);
        break;
    }
    m_progress->setVisible(state == State::starting);
    update();
}

void MirrorCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = m_progress->size();
    m_progress->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void MirrorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), kMirrorCardRadius), QuillmoorTheme::surface());
}

void MirrorCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Whatever takes the card off the screen (a take, another pane, the panel closing)
    // ends the camera.
    m_mirror.stop();
}

}  // namespace quillmoor

#include "moc_mirror_card.cpp"
