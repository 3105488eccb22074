/*
 * Runs the interview as a state machine: each answer or skip may move the step, and the question
 * is worked out from the step, unless a re-ask is pending. Up to the thinking step the transcript
 * is the source, and the draft is rebuilt from it after each accepted answer. `resolve` then
 * settles the draft, and later corrections change the draft directly, so a rebuild after that
 * point would lose them. The thinking step is left only through `resolve` or a cancellation.
 */
#include "core/today/day_plan_interview.h"

namespace quillmoor {

// `m_step` reads `existing` before it is moved away. That holds because the class declares
// `m_step` before `m_existing`, and members are initialized in declaration order. Hours 0 to 11
// give "Morning.", 12 to 17 "Hi.", later ones "Evening."
DayPlanInterview::DayPlanInterview(QStringList existing, int hour)
    : m_step(existing.isEmpty() ? Step::mainThing : Step::replaceOrAdd),
      m_existing(std::move(existing)),
      m_greeting(hour < 12   ? QStringLiteral("Morning.")
                 : hour < 18 ? QStringLiteral("Hi.")
                             : QStringLiteral("Evening.")) {}

int DayPlanInterview::capacity() const {
    if (m_mode == DayPlanMode::replace)
        return 3;
    // With two tasks already there, adding leaves room for 1; more than three still gives 0, not a
    // negative number.
    return std::max(0, 3 - int(m_existing.size()));
}

int DayPlanInterview::room() const {
    return capacity();
}

QStringList DayPlanInterview::titles() const {
    QStringList result;
    for (const DayPlanDraft::Item& item : m_draft.items)
        result.append(item.title);
    return result;
}

QString DayPlanInterview::question() const {
    if (m_retry)
        return *m_retry;
    switch (m_step) {
    case Step::replaceOrAdd:
        if (m_existing.size() == 1)
            return QStringLiteral("You already have one thing for today. Replace it, or add to it?");
        if (m_existing.size() == 2)
            return QStringLiteral("You already have two things for today. Replace them, or add to them?");
        // With three tasks nothing can be added, so the choice offered is to keep them; answering
        // add then ends the interview with nothing changed.
        return QStringLiteral("You already have three things today. Replace them, or keep them?");
    case Step::mainThing:
        if (m_mode == DayPlanMode::add)
            return QStringLiteral("What else would make today a good day?");
        return m_greeting + QStringLiteral(" What's the one thing that would make today a good day?");
    case Step::firstStep:
        return QStringLiteral("What's the very first small step on that?");
    case Step::anythingElse:
        return m_extrasAsked == 0 ? QStringLiteral("Anything else that has to happen today?")
                                  : QStringLiteral("Anything else?");
    case Step::whichFirst:
        return QStringLiteral("Which one do you want to start with?");
    case Step::thinking:
        return QStringLiteral("One moment.");
    case Step::confirm:
        return m_draft.readBack();
    case Step::fixing:
        return QStringLiteral(
            "What should I change? You can say \u201Cchange the second one to\u2026\u201D, \u201Cstart with\u2026\u201D, or "
            "\u201Ccancel\u201D.");
    case Step::saved:
        if (const auto start = m_draft.nowItem())
            return QStringLiteral("Done. Starting with ") + DayPlanDraft::inlined(start->title) + u'.';
        return QStringLiteral("Done.");
    case Step::cancelled:
        return QStringLiteral("Okay. Nothing has changed.");
    }
    return {};
}

void DayPlanInterview::answer(const QString& text) {
    answer(text, RuleInterpreter::intent(text));
}

void DayPlanInterview::rebuild() {
    // Starting again from the whole transcript means an answer can be undone by taking it out and
    // rebuilding.
    m_draft = RuleInterpreter().draft(m_transcript);
}

void DayPlanInterview::moveOn() {
    m_step = m_draft.items.size() >= 2 ? Step::whichFirst : Step::thinking;
}

void DayPlanInterview::answer(const QString& text, DayPlanIntent intent) {
    // A re-ask lasts for one answer; each branch below sets it anew when the answer is of no use.
    m_retry.reset();
    if (isFinished())
        return;
    // Checked before the step, so a spoken cancel works in every unfinished step, thinking
    // included.
    if (intent == DayPlanIntent::cancel) {
        m_step = Step::cancelled;
        return;
    }
    switch (m_step) {
    case Step::replaceOrAdd: {
        const auto mode = RuleInterpreter::mode(text);
        if (mode == DayPlanMode::replace) {
            m_mode = DayPlanMode::replace;
            m_transcript.capacity = 3;
            m_step = Step::mainThing;
        } else if (mode == DayPlanMode::add || (!mode && intent == DayPlanIntent::done)) {
            m_mode = DayPlanMode::add;
            // The mode has to be set first, since `capacity()` depends on it: with one task there,
            // this gives 2.
            m_transcript.capacity = capacity();
            m_step = m_existing.size() >= 3 ? Step::cancelled : Step::mainThing;
        } else {
            m_retry = QStringLiteral("Should I replace today's list, or add to it?");
        }
        return;
    }
    case Step::mainThing:
        if (intent == DayPlanIntent::done) {
            m_step = Step::cancelled;
        } else if (intent == DayPlanIntent::content && !RuleInterpreter::task(text).isEmpty()) {
            m_transcript.mainThing = text;
            rebuild();
            m_step = Step::firstStep;
        } else {
            m_retry = QStringLiteral("What's one thing you'd like to get done today?");
        }
        return;
    case Step::firstStep:
        m_transcript.firstStep = intent == DayPlanIntent::content ? std::optional(text) : std::nullopt;
        rebuild();
        if (m_mode == DayPlanMode::add && m_existing.size() >= 2)
            moveOn();  // room for one task at most
        else
            m_step = Step::anythingElse;
        return;
    case Step::anythingElse: {
        ++m_extrasAsked;
        if (intent == DayPlanIntent::yes) {
            // A bare yes names no task, so the count is taken back and the same question stays
            // open.
            --m_extrasAsked;
            m_retry = QStringLiteral("What is it?");
            return;
        }
        if (intent == DayPlanIntent::done || intent == DayPlanIntent::unsure) {
            moveOn();
            return;
        }
        const qsizetype before = m_draft.items.size();
        m_transcript.extras.append(text);
        rebuild();
        // The extra is tried out first: if the draft did not grow, it is removed again, and the
        // question does not count as asked.
        if (m_draft.items.size() <= before) {
            m_transcript.extras.removeLast();
            rebuild();
            --m_extrasAsked;
            m_retry = QStringLiteral("Sorry, what was that?");
            return;
        }
        // With room for 3, a first extra that makes 2 tasks leads to one more question. With room
        // for 2 the plan is full, and a second extra moves on in any case.
        if (m_draft.items.size() < room() && m_extrasAsked == 1)
            return;  // asks "Anything else?"
        moveOn();
        return;
    }
    case Step::whichFirst:
        m_transcript.startWith = text;
        rebuild();
        m_step = Step::thinking;
        return;
    case Step::thinking:
        return;
    case Step::confirm:
    case Step::fixing:
        // A correction is looked for before the intent counts, so an answer that holds one changes
        // the plan instead of saving it.
        if (const auto edit = RuleInterpreter::edit(text, titles())) {
            apply(*edit);
            return;
        }
        if (m_step == Step::confirm) {
            if (intent == DayPlanIntent::yes)
                m_step = Step::saved;
            else if (intent == DayPlanIntent::done || intent == DayPlanIntent::unsure)
                m_step = Step::fixing;
            else
                m_retry = QStringLiteral("Say yes to set it up, or tell me what to change.");
        } else {
            // Any other answer keeps the step, and the same fixing question is asked again.
            if (intent == DayPlanIntent::yes)
                m_step = Step::confirm;
            else if (intent == DayPlanIntent::done)
                m_step = Step::cancelled;
        }
        return;
    case Step::saved:
    case Step::cancelled:
        return;
    }
}

// Skipping never saves: it takes the choice that changes least or moves on, and does nothing at
// the read-back, which needs a clear yes.
void DayPlanInterview::skip() {
    m_retry.reset();
    switch (m_step) {
    case Step::replaceOrAdd:
        answer(QStringLiteral("add"), DayPlanIntent::content);
        return;
    case Step::mainThing:
        m_step = Step::cancelled;
        return;
    case Step::firstStep:
        answer(QStringLiteral("skip"));
        return;
    case Step::anythingElse:
        moveOn();
        return;
    case Step::whichFirst:
        // No start wish is recorded, so the draft keeps the start it has.
        m_step = Step::thinking;
        return;
    case Step::fixing:
        m_step = Step::confirm;
        return;
    case Step::thinking:
    case Step::confirm:
    case Step::saved:
    case Step::cancelled:
        return;
    }
}

void DayPlanInterview::confirm() {
    if ((m_step == Step::confirm || m_step == Step::fixing) && !m_draft.items.isEmpty())
        m_step = Step::saved;
}

void DayPlanInterview::cancel() {
    m_step = Step::cancelled;
    m_retry.reset();
}

void DayPlanInterview::apply(const DayPlanEdit& edit) {
    if (m_step != Step::confirm && m_step != Step::fixing)
        return;
    const qsizetype count = m_draft.items.size();
    // A bad index changes no item, but the interview still returns to the read-back.
    const bool valid = edit.index >= 0 && edit.index < count;
    switch (edit.kind) {
    case DayPlanEdit::Kind::rename: {
        const QString title = RuleInterpreter::task(edit.title);
        if (valid && !title.isEmpty())
            m_draft.items[edit.index].title = title;
        break;
    }
    case DayPlanEdit::Kind::startWith:
        if (valid)
            m_draft.now = edit.index;
        break;
    case DayPlanEdit::Kind::remove:
        // The last task cannot be removed, so a correction does not empty the plan.
        if (valid && count >= 2) {
            m_draft.items.removeAt(edit.index);
            if (m_draft.now == edit.index)
                m_draft.now = 0;
            else if (m_draft.now > edit.index)
                --m_draft.now;
        }
        break;
    case DayPlanEdit::Kind::startOver:
        m_transcript = DayPlanTranscript{};
        m_transcript.capacity = capacity();
        m_draft = DayPlanDraft{};
        m_extrasAsked = 0;
        m_step = Step::mainThing;
        // Returns early because the shared ending would jump to the read-back with an empty draft.
        // The mode is kept, so the capacity still fits today's tasks.
        return;
    }
    // Tidying again merges a renamed task with another of the same title.
    m_draft = m_draft.sanitized(capacity());
    m_step = Step::confirm;
}

void DayPlanInterview::resolve(const std::optional<DayPlanDraft>& offered) {
    if (m_step != Step::thinking)
        return;
    const DayPlanDraft rules = m_draft.sanitized(capacity());
    DayPlanDraft winner = rules;
    if (offered) {
        const DayPlanDraft candidate = offered->sanitized(capacity());
        // The offer wins only if it has at least as many tasks as the rules' draft: 2 against 3
        // loses, 3 against 3 wins. Without an offer the rules' draft stands.
        if (!candidate.items.isEmpty() && candidate.items.size() >= rules.items.size())
            winner = candidate;
    }
    m_draft = winner;
    m_step = m_draft.items.isEmpty() ? Step::cancelled : Step::confirm;
}

}  // namespace quillmoor
