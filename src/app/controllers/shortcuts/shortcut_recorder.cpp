/*
 * Turns key presses into chords through an event filter on the whole application, which start()
 * installs and stop() removes. eventFilter() swallows the key events and passes first presses to
 * press(), which builds a chord, has the center record it and gives the outcome to show(). A saved
 * chord, Esc or stop() ends the recording; other outcomes leave the filter in place. A message
 * outlives its recording until the action is started again or gets a new outcome.
 */
#include "app/controllers/shortcuts/shortcut_recorder.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/platform/accessibility_announcer.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {

ShortcutRecorder::ShortcutRecorder(QObject* parent) : QObject(parent) {}

ShortcutRecorder::~ShortcutRecorder() {
    stop();
}

std::optional<QString> ShortcutRecorder::message(ShortcutAction action) const {
    if (const auto it = m_messages.find(action); it != m_messages.end())
        return it->second;
    return std::nullopt;
}

void ShortcutRecorder::start(ShortcutAction action, ShortcutCenter& center) {
    // Taking over from another action emits changed() twice: here with nothing being recorded, and
    // below with the new action in place.
    stop();
    m_recording = action;
    m_center = &center;
    m_messages.erase(action);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_filtering = true;
    }
    Q_EMIT changed();
}

void ShortcutRecorder::stop() {
    if (m_filtering) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_filtering = false;
    }
    m_center = nullptr;
    // Emits only when a recording was under way, so the calls from start() and the destructor are
    // silent when idle.
    if (m_recording) {
        m_recording.reset();
        Q_EMIT changed();
    }
}

void ShortcutRecorder::show(const ShortcutOutcome& outcome, ShortcutAction action) {
    if (const std::optional<QString> text = outcome.message()) {
        const QString shown = KeyCodes::linuxText(*text);
        m_messages[action] = shown;
        AccessibilityAnnouncer::post(shown, 90);
    } else {
        // An outcome without a message clears what an earlier refused chord left behind.
        m_messages.erase(action);
    }
    Q_EMIT changed();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!m_recording)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so no menu or window shortcut fires; the press itself follows.
        event->accept();
        return true;
    case QEvent::KeyRelease:
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only what reaches one of the app's windows counts once, not each widget
        // the press is propagated to.
        if (!watched->isWidgetType() && !watched->isWindowType())
            return true;
        // Repeats of a held key are swallowed but not recorded, so holding a refused chord does
        // not speak its message over and over.
        if (!key->isAutoRepeat())
            press(key->key(), key->modifiers());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void ShortcutRecorder::press(int key, Qt::KeyboardModifiers modifiers) {
    if (!m_recording)
        return;
    // Copied, because stop() resets m_recording while show() still needs the action.
    const ShortcutAction action = *m_recording;
    QPointer<ShortcutCenter> center = m_center;
    if (!center)
        return;
    // Modifier keys alone, and keys without a stored code, make no chord yet.
    const std::optional<KeyCombo> combo = KeyCodes::combo(key, modifiers);
    if (!combo)
        return;
    // Esc together with a modifier is an ordinary chord and goes on to record().
    if (combo->keyCode == KeyCombo::Code::escape && combo->modifiers == ShortcutModifiers()) {
        stop();
        return;
    }
    const ShortcutOutcome outcome = center->record(*combo, action);
    if (outcome.kind == ShortcutOutcome::Kind::saved)
        stop();
    show(outcome, action);
}

}  // namespace quillmoor

#include "moc_shortcut_recorder.cpp"
