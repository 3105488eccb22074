#include "app/store/inbox/waiting_thread_navigator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

#include "app/store/quillmoor_store.h"
#include "core/crown/notice_arbiter.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString navigatorText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

WaitingThreadNavigator::WaitingThreadNavigator(QuillmoorStore& store)
    : open([&store](const QString& id) { store.openThread(id); }), m_store(store) {}

void WaitingThreadNavigator::step(WaitingThreadCursor::Direction direction) {
    const double now = m_store.environment().now();
    const bool online = m_store.online(now);
    const Inbox inbox = m_store.inbox(now);

    // Offline, only rows whose source was seen at some point can be reached.
    QList<InboxItem> candidates;
    for (const InboxItem& row : inbox.needsYou) {
        if (online || row.lastSeen)
            candidates.append(row);
    }
    QList<QString> ids;
    ids.reserve(candidates.size());
    for (const InboxItem& row : candidates)
        ids.append(row.id);

    ++m_presses;
    const std::optional<WaitingThreadCursor::Position> position = m_cursor.step(direction, ids);
    const InboxItem* chosen = nullptr;
    if (position) {
        for (const InboxItem& row : candidates) {
            if (row.id == position->id) {
                chosen = &row;
                break;
            }
        }
    }

    QuillmoorEvent event;
    event.occurredAt = now;
    event.crown = CrownNotice::echo;
    if (chosen) {
        const QLocale locale;
        event.id = u"waiting:"_s + chosen->id + u':' + QString::number(m_presses);
        event.kind = QuillmoorEventKind::needsAttention;
        event.threadID = chosen->id;
        //: Crown notice of a step through the waiting sessions; %1 is the place, %2 the number of sessions.
        event.title = navigatorText("Session %1 of %2").arg(locale.toString(position->number),
                                                            locale.toString(position->count));
        event.detail = chosen->title;
        event.agent = chosen->agent;
        const QString id = chosen->id;
        if (open)
            open(id);
    } else {
        event.id = u"waiting:none:"_s + QString::number(m_presses);
        event.kind = QuillmoorEventKind::nudge;
        //: Crown notice when a step through the waiting sessions finds none.
        event.title = navigatorText("Nothing waiting");
        const QString source = m_store.sourceName();
        if (online)
            //: Detail of the nothing-waiting notice while the sessions' source is live.
            event.detail = navigatorText("No sessions need you");
        else if (!source.isEmpty())
            //: Detail of the nothing-waiting notice; %1 is the source, for example This computer.
            event.detail = navigatorText("%1 is offline").arg(source);
        else
            //: Detail of the nothing-waiting notice when no source is set.
            event.detail = navigatorText("Not connected");
        event.symbol = u"checkmark.circle"_s;
    }
    m_store.arbitrate(NoticeArbiter::Input::echo(std::move(event)), m_store.noticeUptime());
}

}  // namespace quillmoor
