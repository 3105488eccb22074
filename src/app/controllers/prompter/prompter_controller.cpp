/*
 * Holds the current teleprompter and passes edits and playback alike through setTeleprompter(),
 * which swaps the value in, signals the change and puts off a write when something stored has
 * changed. Construction reads the same preference key that save() writes. A waiting save either
 * runs when its timer fires or is brought forward by flush().
 */
#include "app/controllers/prompter/prompter_controller.h"

#include <utility>

#include <QtCore/QByteArray>

#include "app/ui/quillmoor_theme.h"
#include "core/foundation/json.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// The built-in script stands unless stored bytes exist and decode, so unreadable data gives the
// default instead of an error.
Teleprompter storedPrompter(const Preferences& defaults) {
    Teleprompter prompter(PrompterController::defaultScript(), 140, 22);
    if (const auto data = defaults.data(QString::fromLatin1(PrompterController::storageKey))) {
        if (auto decoded = json::decode<Teleprompter>(*data, json::KeyStyle::Exact))
            prompter = std::move(*decoded);
    }
    // Snap to the panel's text sizes; playback is stopped, so only the size moves.
    prompter.setFontSize(NotchTextSizes::rawValue(NotchTextSizes::nearest(prompter.fontSize())), 0);
    return prompter;
}

}  // namespace

QString PrompterController::defaultScript() {
    // X11 cannot keep the panel out of captures, so the last paragraph does not claim it.
    return u"Paste your script here, then press Start.\n\n"
           u"The words scroll just under the camera, so your eyes stay on the people you are talking to.\n\n"
           u"Press Space to pause, the arrow keys to move a line, and the plus and minus buttons to change the pace.\n\n"
           u"Screen captures and sharing apps can show Quillmoor on this system, so keep secrets out of your notes."_s;
}

PrompterController::PrompterController(Preferences& defaults, Clock clock, std::shared_ptr<TimerSource> timers,
                                       QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_clock(std::move(clock)),
      m_timers(std::move(timers)),
      m_prompter(storedPrompter(defaults)) {}

PrompterController::~PrompterController() = default;

void PrompterController::setTeleprompter(Teleprompter prompter) {
    if (prompter == m_prompter)
        return;
    // A difference in none of these three, such as playback alone, still signals but schedules no
    // write.
    const bool stored = prompter.script() != m_prompter.script() ||
                        prompter.wordsPerMinute() != m_prompter.wordsPerMinute() ||
                        prompter.fontSize() != m_prompter.fontSize();
    m_prompter = std::move(prompter);
    // A newer edit replaces the older wait, so the write comes a second after the last one.
    if (stored) {
        m_save = m_timers->after(saveDelay, [this] {
            m_save.reset();
            save();
        });
    }
    Q_EMIT changed();
}

void PrompterController::flush() {
    if (!m_save)
        return;
    // Dropping the wait first keeps the timer from writing the same change a second time.
    m_save.reset();
    save();
}

void PrompterController::save() {
    m_defaults.setData(storageKey, json::toBytes(m_prompter.toJson()));
}

void PrompterController::setEditing(bool editing) {
    if (editing == m_editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged();
}

// Editing ends even when the script has no words and playback therefore does not begin.
void PrompterController::start() {
    setEditing(false);
    if (m_prompter.wordCount() == 0)
        return;
    // Changed on a copy because setTeleprompter() compares against m_prompter: altered in place,
    // the two would be equal and changed() would not be emitted.
    Teleprompter prompter = m_prompter;
    prompter.play(m_clock());
    setTeleprompter(std::move(prompter));
}

void PrompterController::stop() {
    if (!m_prompter.isActive())
        return;
    Teleprompter prompter = m_prompter;
    prompter.stop();
    setTeleprompter(std::move(prompter));
}

}  // namespace quillmoor

#include "moc_prompter_controller.cpp"
