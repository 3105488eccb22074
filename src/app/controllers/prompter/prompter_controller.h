#pragma once

// The teleprompter: its script, pace and size (stored a second after the last edit), the
// editing flag and playback. Main thread only.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/prompter/teleprompter.h"

namespace quillmoor {

class PrompterController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrompterController)

public:
    static constexpr char storageKey[] = "teleprompter";
    static constexpr double saveDelay = 1.0;  // seconds after the last edit

    using Clock = std::function<double()>;  // seconds since 1970

    // Reads the stored teleprompter; `timers` put off the save.
    PrompterController(Preferences& defaults, Clock clock, std::shared_ptr<TimerSource> timers,
                       QObject* parent = nullptr);
    ~PrompterController() override;

    // The script a new install starts with.
    static QString defaultScript();

    const Teleprompter& teleprompter() const { return m_prompter; }
    // A changed script, pace or size is written `saveDelay` after the last such change.
    void setTeleprompter(Teleprompter prompter);
    bool playing() const { return m_prompter.isActive(); }
    bool savePending() const { return m_save != nullptr; }
    // Writes a pending save now.
    void flush();

    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    // Ends editing; an empty script does not start.
    void start();
    void stop();

Q_SIGNALS:
    void changed();
    void editingChanged();

private:
    void save();

    Preferences& m_defaults;
    Clock m_clock;
    std::shared_ptr<TimerSource> m_timers;
    Teleprompter m_prompter;
    std::unique_ptr<TimerSource::Pending> m_save;
    bool m_editing = false;
};

}  // namespace quillmoor
