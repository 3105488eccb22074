/*
 * Builds the events that notice arbiter tests feed in and compares the effects they get back. The
 * event helpers derive the title from the id, and for sessions the thread id too, so one short
 * string tells events apart. expectEffects compares two lists and, on a mismatch, prints both
 * through PrintTo.
 */
#pragma once

// Events and effect checks shared by the notice arbiter's tests.

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/crown/notice_arbiter.h"
#include "core/sessions/agent.h"

namespace quillmoor {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of NoticeArbiter. The array is indexed by the numeric value of the kind, so its order must
// follow the enum, and a new kind needs a name at the matching place.
inline void PrintTo(const NoticeArbiter::Effect& effect, std::ostream* os) {
    static const char* const names[] = {"show", "dwell", "announce", "hide", "stopDwell", "alertSound"};
    *os << names[static_cast<int>(effect.kind)];
    if (effect.event)
        *os << "(" << effect.event->id.toStdString() << ")";
    if (effect.kind == NoticeArbiter::Effect::Kind::dwell)
        *os << "(" << effect.id.toStdString() << ", " << effect.seconds << ")";
}

namespace notice_test {

// An agent session's event; `crown` overrides the kind's notice.
inline QuillmoorEvent sessionEvent(const QString& id, QuillmoorEventKind kind, std::optional<CrownNotice> crown = {},
                                   double at = 0) {
    QuillmoorEvent e;
    e.id = id;
    e.kind = kind;
    e.threadID = QStringLiteral("thread-") + id;
    e.title = id;
    e.occurredAt = at;
    e.agent = Agent::codex;
    e.crown = crown;
    return e;
}

inline QuillmoorEvent finished(const QString& id, double at = 0) {
    return sessionEvent(id, QuillmoorEventKind::completed, {}, at);
}
inline QuillmoorEvent needsYou(const QString& id, double at = 0) {
    return sessionEvent(id, QuillmoorEventKind::needsAttention, {}, at);
}
inline QuillmoorEvent failed(const QString& id, double at = 0) {
    return sessionEvent(id, QuillmoorEventKind::failed, {}, at);
}
inline QuillmoorEvent notWatching(const QString& id, double at = 0) {
    return sessionEvent(id, QuillmoorEventKind::disconnected, {}, at);
}

// A module event without a session, of an explicit kind.
inline QuillmoorEvent moduleEvent(const QString& id, CrownNotice crown, double at = 0) {
    // No thread id or agent is set, which sets this event apart from one made by sessionEvent. The
    // kind is fixed, so the crown argument carries the difference.
    QuillmoorEvent e;
    e.id = id;
    e.kind = QuillmoorEventKind::completed;
    e.title = id;
    e.occurredAt = at;
    e.crown = crown;
    return e;
}

// Like EXPECT_EQ on effect lists, with dwell seconds compared to within a nanosecond.
inline void expectEffects(const QList<NoticeArbiter::Effect>& actual, const QList<NoticeArbiter::Effect>& expected) {
    const auto describe = [](const QList<NoticeArbiter::Effect>& list) {
        std::string text;
        for (const auto& effect : list)
            text += ::testing::PrintToString(effect) + " ";
        return text;
    };
    // Sizes are compared first and the loop stops at the first difference, so expected is not
    // indexed past its end.
    bool same = actual.size() == expected.size();
    for (qsizetype i = 0; same && i < actual.size(); ++i) {
        const auto& a = actual[i];
        const auto& b = expected[i];
        same = a.kind == b.kind && a.event == b.event && a.id == b.id && std::abs(a.seconds - b.seconds) < 1e-9;
    }
    EXPECT_TRUE(same) << "actual:   " << describe(actual) << "\nexpected: " << describe(expected);
}

inline QStringList ids(const QList<NoticeArbiter::Item>& items) {
    QStringList result;
    for (const auto& item : items)
        result.append(item.event().id);
    return result;
}

}  // namespace notice_test
}  // namespace quillmoor
