#pragma once

// Screen-reader announcements. Qt 6.4 has no announcement call, so a text is posted as
// an alert of a hidden accessible object named by it; readers that follow alerts speak
// it. Nothing happens while no assistive technology is listening.

#include <QtCore/QString>

namespace quillmoor::AccessibilityAnnouncer {

// `priority`: 90 for a session that needs the user, 50 for everything else.
void post(const QString& text, int priority);

}  // namespace quillmoor::AccessibilityAnnouncer

namespace quillmoor::QuillmoorAnnouncementController {

// Speaks a failure at the high priority (90).
void announceToVoiceOver(const QString& failure);

}  // namespace quillmoor::QuillmoorAnnouncementController
