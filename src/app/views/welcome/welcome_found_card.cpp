/*
 * Presents the sessions found so far, or the reason there are none, straight from QuillmoorStore
 * and its LiveSources. Both can signal changes that make no difference here, so shownKey()
 * condenses what the card displays into one string and rebuild() runs only when that string
 * differs from the last one. The helpers threads(), looking(), status() and detail() feed both the
 * key and the widgets, which keeps the comparison in step with the screen. The sample switch acts
 * on the store, and the result returns through the same signals.
 */
#include "app/views/welcome/welcome_found_card.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/agent_mark.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_header.h"
#include "core/sessions/agent.h"
#include "core/sessions/ssh_destination.h"
#include "core/welcome/welcome_tour.h"

namespace quillmoor {

namespace {

QString foundText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

}  // namespace

// Sets up the column before the first rebuild(), which casts layout() unchecked. That call is
// unconditional and fills m_key, giving later signals something to compare with.
WelcomeFoundCard::WelcomeFoundCard(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent)
    : QWidget(parent), m_store(store), m_flow(flow) {
    setObjectName(QStringLiteral("welcomeFoundCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One handler serves both signals, because the key reads the store as well as its live sources
    // and either may change alone.
    const auto follow = [this] {
        if (shownKey() != m_key)
            rebuild();
    };
    connect(&m_store, &QuillmoorStore::changed, this, follow);
    connect(&m_store.live(), &LiveSources::changed, this, follow);
    rebuild();
}

// Returns a sorted copy, newest first, and leaves the store's snapshot untouched; without a
// snapshot the list is empty.
QList<CodexThread> WelcomeFoundCard::threads(const QuillmoorStore& store) {
    QList<CodexThread> list;
    if (store.snapshot())
        list = store.snapshot()->codex.threads;
    // A stable sort keeps sessions with equal updatedAt in snapshot order, so ties do not swap
    // places between calls and cause needless rebuilds.
    std::ranges::stable_sort(list, [](const CodexThread& a, const CodexThread& b) { return a.updatedAt > b.updatedAt; });
    return list;
}

// True only before a first snapshot, while the local or the remote side is connecting. With a
// snapshot in place a reconnect does not bring back the searching state, even if the snapshot has
// no sessions.
bool WelcomeFoundCard::looking(const QuillmoorStore& store) {
    return !store.snapshot() && (store.live().localPhase() == LiveSources::Phase::connecting ||
                                 store.live().remotePhase() == LiveSources::Phase::connecting);
}

// Picks the header's line in a fixed order: sample data, then a summary of what was found, then
// nothing found, and finally still searching. Sample mode comes first so that made-up sessions are
// never counted as real ones.
QString WelcomeFoundCard::status(const QuillmoorStore& store, const QList<CodexThread>& threads) {
    if (store.demoMode())
        //: The welcome's status while sample sessions show.
        return foundText("Sample sessions. Nothing here is real.");
    qint64 claude = 0, codex = 0, opencode = 0;
    for (const CodexThread& thread : threads) {
        switch (thread.kind()) {
        case Agent::claude:
            ++claude;
            break;
        case Agent::opencode:
            ++opencode;
            break;
        case Agent::codex:
            ++codex;
            break;
        }
    }
    // OpenCode sessions count too, so rows never sit under "Nothing running yet".
    if (const std::optional<QString> phrase = WelcomeTour::foundSummary(claude, codex, opencode)) {
        // The source is appended only when it has a name: with "devbox" the summary ends in " on
        // devbox", otherwise it stands alone.
        const QString source = store.sourceName();
        return source.isEmpty() ? *phrase : *phrase + QStringLiteral(" on ") + source;
    }
    if (!looking(store))
        //: The welcome's status when no agent session was found.
        return foundText("Nothing running yet");
    const QString source = store.sourceName();
    return QStringLiteral("Watching ") + (source.isEmpty() ? QStringLiteral("this computer") : source);
}

// Builds the second line of a row from project and machine, and falls back to the agent's name
// only when both are missing, so the line is never blank.
QString WelcomeFoundCard::detail(const QuillmoorStore& store, const CodexThread& thread) {
    QStringList parts;
    if (!thread.project.isEmpty())
        parts.append(thread.project);
    const LiveSources& live = store.live();
    // The machine is named only when local and remote sessions can be mixed. A local thread in
    // project "api" then reads "api · This computer"; with the remote side off it reads just
    // "api".
    if (live.thisMac() && live.remotePhase() != LiveSources::Phase::off)
        parts.append(live.isLocalThread(thread.id) ? QStringLiteral("This computer") : store.destination());
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" · "));
    switch (thread.kind()) {
    case Agent::claude:
        return QStringLiteral("Claude");
    case Agent::opencode:
        return QStringLiteral("OpenCode");
    case Agent::codex:
        break;
    }
    return QStringLiteral("Codex");
}

// Gives the wording and its colour together so that they cannot drift apart. A raw status that
// cannot be parsed is treated as unknown and shown as "Unconfirmed", not as an error.
std::pair<QString, QColor> WelcomeFoundCard::stateLabel(const CodexThread& thread) {
    const ThreadState state = threadStateFromRaw(thread.status).value_or(ThreadState::unknown);
    switch (state) {
    case ThreadState::working:
        return {foundText("Working"), QuillmoorTheme::stateWorking()};
    case ThreadState::waiting:
        return {foundText("Needs you"), QuillmoorTheme::stateNeedsYou()};
    case ThreadState::completed:
        return {foundText("Complete"), QuillmoorTheme::stateFinished()};
    case ThreadState::stopped:
        return {foundText("Stopped"), QuillmoorTheme::secondary()};
    case ThreadState::failed:
        return {foundText("Failed"), QuillmoorTheme::stateError()};
    case ThreadState::unknown:
        break;
    }
    return {foundText("Unconfirmed"), QuillmoorTheme::secondary()};
}

// Anything the card takes from the store has to be part of this string. A value shown in rebuild()
// but left out here would stay stale on screen until some other part of the key changed.
QString WelcomeFoundCard::shownKey() const {
    const QList<CodexThread> list = threads(m_store);
    QString key = status(m_store, list);
    key += u'|' + m_store.live().localProblem().value_or(QString()) + u'|' + QString::number(m_store.demoMode()) +
           QString::number(m_store.offersDemo()) + u'|' + m_store.destination() + u'|' + QString::number(looking(m_store));
    // Covers the same four sessions that get a row; changes to the text of a later one do not
    // redraw the card.
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), 4); ++i)
        key += u'|' + list[i].id + list[i].title + detail(m_store, list[i]) + list[i].status;
    // The total is needed for the "more" note: going from 6 to 7 sessions can leave the first four
    // rows alike, yet the note must go from 2 to 3.
    return key + u'|' + QString::number(list.size());
}

// Chooses one body out of four, then adds the footer in each case. The order decides: a local
// problem with no sessions, sessions, still searching, and last the invitation to start an agent.
void WelcomeFoundCard::rebuild() {
    // Stored first, so that the key describes the state the widgets below are made from.
    m_key = shownKey();
    auto* column = static_cast<QVBoxLayout*>(layout());
    retireLayoutItems(column);
    const QList<CodexThread> list = threads(m_store);
    m_header = new WelcomeHeader(WelcomeFlow::stepTitle(WelcomeTour::Step::found), status(m_store, list), m_flow, true,
                                 this);
    column->addWidget(m_header);
    const std::optional<QString>& problem = m_store.live().localProblem();
    // A problem takes over the body only when there is nothing to list and no sample data. If the
    // remote side delivers sessions while the local one fails, the sessions are shown instead.
    if (problem && !m_store.demoMode() && list.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, QuillmoorTheme::secondary(), this),
                       0, Qt::AlignTop);
        QLabel* text = plainLabel(*problem, QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                                  QuillmoorTheme::secondary(), this);
        text->setObjectName(QStringLiteral("welcomeSourceProblem"));
        text->setWordWrap(true);
        // Selectable so that the problem can be copied, for instance into a search.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        column->addLayout(row);
        column->addStretch(1);
    } else if (!list.isEmpty()) {
        auto* rows = new QVBoxLayout();
        rows->setSpacing(4);
        // The type is spelled out for std::min because size() gives qsizetype and the literal is
        // an int, which would not deduce to one type.
        for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), 4); ++i) {
            const CodexThread& thread = list[i];
            auto* surface = new QuillmoorSurface(10, this);
            surface->setObjectName(QStringLiteral("welcomeSessionRow"));
            surface->setMinimumHeight(48);
            auto* line = new QHBoxLayout(surface);
            line->setContentsMargins(12, 8, 12, 8);
            line->setSpacing(12);
            auto* mark = new AgentMark(thread.kind(), 24, surface);
            mark->setFixedSize(28, 28);
            line->addWidget(mark, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(4);
            QFont titleFont = QuillmoorTheme::font(QuillmoorTheme::Font::body);
            titleFont.setWeight(QFont::Medium);
            texts->addWidget(plainLabel(thread.title, titleFont, QuillmoorTheme::text(), surface));
            texts->addWidget(plainLabel(detail(m_store, thread), QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                                        QuillmoorTheme::secondary(), surface));
            line->addLayout(texts, 1);
            line->addSpacing(8);
            const auto [label, colour] = stateLabel(thread);
            line->addWidget(plainLabel(label, QuillmoorTheme::font(QuillmoorTheme::Font::control), colour, surface));
            // Joins title, detail and state into one spoken name for the row, such as "Fix tests,
            // api, Working", so the state does not depend on colour.
            surface->setAccessibleName(thread.title + QStringLiteral(", ") + detail(m_store, thread) +
                                       QStringLiteral(", ") + label);
            rows->addWidget(surface);
        }
        column->addLayout(rows);
        // Four sessions fit without a note; with 7 the four newest get rows and the note says "And
        // 3 more in the inbox."
        if (list.size() >= 5) {
            //: Under the first four sessions of the welcome; %1 is how many more there are.
            QLabel* more = welcomeNote(QStringLiteral("And ") + QString::number(list.size() - 4) +
                                           QStringLiteral(" more in the inbox."),
                                       QuillmoorTheme::tertiary(), this);
            more->setContentsMargins(0, 12, 0, 0);
            column->addWidget(more);
        }
        column->addStretch(1);
    } else if (looking(m_store)) {
        column->addWidget(new ModuleEmptyState(QStringLiteral("magnifyingglass"),
                                               foundText("Looking for Claude Code, Codex and OpenCode sessions…"),
                                               std::nullopt, {}, this),
                          1);
    } else {
        column->addWidget(new ModuleEmptyState(QStringLiteral("terminal"),
                                               foundText("Start Claude Code, Codex or OpenCode and they'll appear here."),
                                               std::nullopt, {}, this),
                          1);
    }
    auto* footer = new QVBoxLayout();
    footer->setSpacing(12);
    footer->setContentsMargins(0, 0, 0, 12);
    // Checking demoMode() as well keeps the switch available while samples show, even if the store
    // no longer offers them; otherwise there would be no way back from this card.
    if (m_store.demoMode() || m_store.offersDemo()) {
        //: Switch on the welcome's first card that shows made-up sessions.
        auto* demo = new QuillmoorSwitch(foundText("Show sample sessions"), m_store.demoMode(), this);
        demo->setObjectName(QStringLiteral("welcomeSampleSessions"));
        QuillmoorStore* store = &m_store;
        connect(demo, &QAbstractButton::toggled, this, [store](bool on) {
            if (on) {
                // Turning on takes two steps, with the mode set before start() so that the store
                // starts in sample mode. Turning off is the single call leaveDemo().
                store->setDemoMode(true);
                store->start();
            } else {
                store->leaveDemo();
            }
        });
        footer->addWidget(demo, 0, Qt::AlignLeft);
    }
    // The hint about other machines goes away once the store holds a destination that passes
    // validation; text that fails it still leaves the hint in place.
    if (!SSHDestination::validate(m_store.destination()))
        footer->addWidget(welcomeNote(foundText("Agents on a server or another computer? Add it in Settings → Machines. "
                                                "Nothing is installed there."),
                                      QuillmoorTheme::tertiary(), this));
    column->addLayout(footer);
}

}  // namespace quillmoor

#include "moc_welcome_found_card.cpp"
