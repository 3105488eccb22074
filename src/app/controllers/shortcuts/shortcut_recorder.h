#pragma once

// Records one global shortcut: while an action is being recorded every key press in the
// app's windows is taken (it reaches no view), turned into a chord and handed to the
// shortcut center. Esc alone cancels; a refused or unregistered chord keeps recording
// so the user can press another at once. Each outcome's message stays per action and is
// spoken to screen readers.

#include <map>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "core/shortcuts/shortcut_registry.h"

namespace quillmoor {

class ShortcutCenter;

class ShortcutRecorder : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutRecorder)

public:
    explicit ShortcutRecorder(QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    // The action being recorded; none when idle.
    std::optional<ShortcutAction> recording() const { return m_recording; }
    // The last outcome message of each action, as a Linux user reads it.
    const std::map<ShortcutAction, QString>& messages() const { return m_messages; }
    std::optional<QString> message(ShortcutAction action) const;

    // Begins recording for an action (taking over from any other).
    void start(ShortcutAction action, ShortcutCenter& center);
    // Ends recording, also to cancel; messages stay.
    void stop();
    // Keeps an outcome's message for the action (none for saved) and speaks it.
    void show(const ShortcutOutcome& outcome, ShortcutAction action);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(int key, Qt::KeyboardModifiers modifiers);

    std::optional<ShortcutAction> m_recording;
    std::map<ShortcutAction, QString> m_messages;
    QPointer<ShortcutCenter> m_center;
    bool m_filtering = false;
};

}  // namespace quillmoor
