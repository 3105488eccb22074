#pragma once

// Which notice the crown shows, for how long, what waits, what is merged into one notice,
// what is held back while the user is away, in a call or in Focus, and what is summarised
// afterwards. A pure state machine: every input comes with the current uptime in seconds,
// and the answer is the ordered list of effects the caller carries out. It reads no clock
// and runs no timer; the caller keeps one dwell timer as the effects tell it.

#include <optional>
#include <variant>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/notices/crown_notice.h"
#include "core/panel/motion_policy.h"
#include "core/notices/notice_length.h"
#include "core/crown/visible_notice_dwell.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

class NoticeArbiter {
public:
    // No timed notice gets a shorter dwell.
    static constexpr double minimumOnScreen = 1.5;
    // Arrivals older than this no longer count for merging.
    static constexpr double mergeWindow = 4;
    // Arrivals needed inside the window before anything merges.
    static constexpr qsizetype mergeCount = 3;
    // Items the queue keeps in normal conditions, and while quiet or away.
    static constexpr qsizetype capacity = 6;
    static constexpr qsizetype heldCapacity = 50;
    // Events the focus digest keeps.
    static constexpr qsizetype focusDigestCapacity = 50;
    // A dwell timer that fires with at most this much time left ends the notice.
    static constexpr double timerSlack = 0.05;

    // What the caller last reported of the user's situation.
    struct Conditions {
        bool quiet = false;  // a privacy-curtain trigger (call, mirroring, recording, take) is active
        PowerMode power = PowerMode::full;
        NoticeLengthScale scale = NoticeLengthScale::default_;
        bool away = false;   // screen locked or login session inactive
        bool focus = false;  // a focus session runs and agents are to be quiet during it

        bool operator==(const Conditions&) const = default;
    };

    // One notice, a burst shown as one, or what waited while the user could not see it.
    class Item {
    public:
        enum class Kind : quint8 { single, merged, held };
        enum class Held : quint8 { away, call, focus };

        static Item single(QuillmoorEvent event);
        static Item merged(QList<QuillmoorEvent> events);
        static Item held(Held reason, QList<QuillmoorEvent> events);

        Kind kind() const { return m_kind; }
        std::optional<Held> heldReason() const;
        const QList<QuillmoorEvent>& members() const { return m_members; }

        // The event that stands for the item in the crown: the single event, or the
        // summary of a merged or held item.
        QuillmoorEvent event() const;
        CrownNotice notice() const;
        // Held: any member needs the user; otherwise the event does.
        bool asksForSound() const;
        // Whether the crown may use its compact agent layout: every member is an agent
        // session's needs-you, finished or failed notice (never for held items).
        bool compactAgentUpdate() const;

        // The event standing for a merged burst.
        static QuillmoorEvent summary(const QList<QuillmoorEvent>& events);
        // The event standing for held notices.
        static QuillmoorEvent summary(Held reason, const QList<QuillmoorEvent>& events);

        bool operator==(const Item&) const = default;

    private:
        Item(Kind kind, Held reason, QList<QuillmoorEvent> members)
            : m_kind(kind), m_reason(reason), m_members(std::move(members)) {}

        Kind m_kind;
        Held m_reason;  // meaningful for held items only; the others keep `away`
        QList<QuillmoorEvent> m_members;
    };

    struct Showing {
        Item item;
        std::optional<VisibleNoticeDwell> dwell;  // none: no time limit

        bool operator==(const Showing&) const = default;
    };

    class Input {
    public:
        struct Arrive {
            QList<QuillmoorEvent> events;
        };
        struct Watched {
            QList<QuillmoorEvent> events;
        };
        struct Echo {
            QuillmoorEvent event;
        };
        struct Visible {
            QString id;
            bool isVisible = false;
        };
        struct Hold {
            QString id;
            VisibleNoticeDwell::Hold hold = VisibleNoticeDwell::Hold::pointer;
            bool held = false;
        };
        struct DwellElapsed {
            QString id;
        };
        struct Waiting {
            QSet<QString> ids;
        };
        struct ConditionsChange {
            Conditions conditions;
        };
        struct Dismiss {};
        struct Clear {};
        using Payload =
            std::variant<Arrive, Watched, Echo, Visible, Hold, DwellElapsed, Waiting, ConditionsChange, Dismiss, Clear>;

        // New lifecycle and module events (muted sessions left out, watched ones moved
        // to `watched` except their needs-you events).
        static Input arrive(QList<QuillmoorEvent> events) { return Input(Arrive{std::move(events)}); }
        // Events of watched sessions; only Focus collects them, they are never shown.
        static Input watched(QList<QuillmoorEvent> events) { return Input(Watched{std::move(events)}); }
        // A brief confirmation of something just done.
        static Input echo(QuillmoorEvent event) { return Input(Echo{std::move(event)}); }
        // The notice with that event id became visible, or was covered or removed.
        static Input visible(QString id, bool isVisible) { return Input(Visible{std::move(id), isVisible}); }
        // The pointer or VoiceOver came onto, or left, the notice with that id.
        static Input hold(QString id, VisibleNoticeDwell::Hold hold, bool held) {
            return Input(Hold{std::move(id), hold, held});
        }
        // The dwell timer started for that id fired.
        static Input dwellElapsed(QString id) { return Input(DwellElapsed{std::move(id)}); }
        // The thread ids of the sessions that still need the user.
        static Input waiting(QSet<QString> ids) { return Input(Waiting{std::move(ids)}); }
        static Input conditions(Conditions next) { return Input(ConditionsChange{next}); }
        // The user clicked or dismissed the shown notice.
        static Input dismiss() { return Input(Dismiss{}); }
        // The store starts or stops.
        static Input clear() { return Input(Clear{}); }

        const Payload& payload() const { return m_payload; }

    private:
        explicit Input(Payload payload) : m_payload(std::move(payload)) {}

        Payload m_payload;
    };

    struct Effect {
        enum class Kind : quint8 {
            show,        // make `event` the crown's current notice
            dwell,       // cancel any dwell timer; start one for `id` firing after `seconds`
            announce,    // announce `event` to assistive technology, in its curtain-safe wording
            hide,        // clear the crown's current notice
            stopDwell,   // cancel the dwell timer
            alertSound,  // ask the alert-sound rule and play the sound when it allows
        };

        Kind kind = Kind::hide;
        std::optional<QuillmoorEvent> event;  // show, announce
        QString id;                           // dwell
        double seconds = 0;                   // dwell

        static Effect show(QuillmoorEvent e) { return {Kind::show, std::move(e), {}, 0}; }
        static Effect dwell(QString id, double seconds) { return {Kind::dwell, std::nullopt, std::move(id), seconds}; }
        static Effect announce(QuillmoorEvent e) { return {Kind::announce, std::move(e), {}, 0}; }
        static Effect hide() { return {Kind::hide, std::nullopt, {}, 0}; }
        static Effect stopDwell() { return {Kind::stopDwell, std::nullopt, {}, 0}; }
        static Effect alertSound() { return {Kind::alertSound, std::nullopt, {}, 0}; }

        bool operator==(const Effect&) const = default;
    };

    NoticeArbiter() = default;

    // The only way to change the arbiter: acts on one input at uptime `now` and returns
    // the effects to carry out, in order.
    QList<Effect> send(const Input& input, double now);

    // The event of the shown item.
    std::optional<QuillmoorEvent> current() const;
    // Whether some pending item is a needs-you notice of a session; only then is a
    // `waiting` input worth building.
    bool awaitsHandling() const;

    const std::optional<Showing>& showing() const { return m_showing; }
    const QList<Item>& queue() const { return m_queue; }
    const Conditions& conditions() const { return m_conditions; }
    const QList<QuillmoorEvent>& focusDigest() const { return m_focusDigest; }

    bool operator==(const NoticeArbiter&) const = default;

private:
    struct Arrival {
        QString id;
        double at = 0;
        bool operator==(const Arrival&) const = default;
    };

    // Intake.
    void arrive(const QList<QuillmoorEvent>& events, double now, QList<Effect>& effects);
    void collect(const QList<QuillmoorEvent>& events);
    void echo(const QuillmoorEvent& event, double now, QList<Effect>& effects);
    void merge(double now);
    void trim();

    // Presentation and dwell.
    void presentNext();
    std::optional<VisibleNoticeDwell> dwellFor(const Item& item) const;
    void setVisible(const Input::Visible& input, double now);
    void setHeld(const Input::Hold& input, double now);
    void dwellElapsed(const Input::DwellElapsed& input, double now, QList<Effect>& effects);
    void settle(const std::optional<Showing>& before, double now, QList<Effect>& effects) const;

    // Conditions, stale needs-you notices and summaries.
    void apply(const Conditions& next);
    void handleStillWaiting(const QSet<QString>& ids);
    void summarizeFocus();
    void summarizeHeld(Item::Held reason);

    // Whether any member of the shown or a queued item has that event id.
    bool holds(const QString& id) const;
    // The shown item, if any, followed by the queue.
    QList<const Item*> pending() const;
    static bool waitsForFocus(const QuillmoorEvent& event);

    std::optional<Showing> m_showing;
    QList<Item> m_queue;  // oldest first
    Conditions m_conditions;
    QList<Arrival> m_arrivals;  // recently queued single events, for merging only
    QList<QuillmoorEvent> m_focusDigest;
};

// "away", "call", "focus".
QString toRaw(NoticeArbiter::Item::Held reason);

// Whether the event is a needs-you event: its notice kind is needsYou.
bool isNeedsYou(const QuillmoorEvent& event);

}  // namespace quillmoor
