#include "app/platform/accessibility_announcer.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quillmoor::AccessibilityAnnouncer {

void post(const QString& text, int priority) {
    Q_UNUSED(priority);  // the bridge has one alert level
    if (text.isEmpty() || !QAccessible::isActive() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // One hidden speaker for the whole process, gone with the application.
    static QPointer<QWidget> speaker;
    if (!speaker) {
        speaker = new QWidget;
        speaker->setObjectName(QStringLiteral("notice-announcement"));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, speaker.data(), &QObject::deleteLater);
    }
    speaker->setAccessibleName(text);
    QAccessibleEvent named(speaker, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(speaker, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace quillmoor::AccessibilityAnnouncer

namespace quillmoor::QuillmoorAnnouncementController {

void announceToVoiceOver(const QString& failure) {
    AccessibilityAnnouncer::post(failure, 90);
}

}  // namespace quillmoor::QuillmoorAnnouncementController
