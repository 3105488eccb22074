/*
 * Puts a wrapped invitation, two buttons and an SSH hint in one column and forwards the clicks as
 * the signals demoRequested and addMachineRequested. The first constructor goes no further, so the
 * view can be built without a store. The second delegates to it and connects the same signals to
 * showDemo and addMachine, which act only on the store passed to them.
 */
#include "app/views/sources/first_run_state.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/views/sources/source_view_parts.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

QString FirstRunState::invitation(bool watching) {
    if (!watching)
        return QCoreApplication::translate("Quillmoor",
                                           "This computer is not watched. Turn it on in Settings → Machines, then start "
                                           "Claude Code, Codex or OpenCode in a terminal and it appears here, live.");
    return QCoreApplication::translate(
        "Quillmoor", "Start Claude Code, Codex or OpenCode in a terminal and it appears here, live, with no setup.");
}

FirstRunState::FirstRunState(QWidget* parent, bool watching)
    : QWidget(parent),
      m_demo(QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Show me a demo"), true, false)),
      m_addMachine(QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Add a machine…"), false, false)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(themedLabel(invitation(watching), T::Font::body, T::secondary(), true, this));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 4);
    buttons->setSpacing(8);
    // Parenting makes this view the owner of both buttons, which the initializers create without
    // naming a parent.
    m_demo->setParent(this);
    m_addMachine->setParent(this);
    buttons->addWidget(m_demo, 0, Qt::AlignVCenter);
    buttons->addWidget(m_addMachine, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(themedLabel(
        QCoreApplication::translate("Quillmoor",
                                    "Agents on a server or another computer? Add it over SSH; nothing is installed there."),
        T::Font::callout, T::secondary(), true, this));
    layout->addStretch(1);
    connect(m_demo, &QAbstractButton::clicked, this, &FirstRunState::demoRequested);
    connect(m_addMachine, &QAbstractButton::clicked, this, &FirstRunState::addMachineRequested);
}

// The watching state is read once, during construction; the invitation label is not kept, so its
// text stays as it was built.
FirstRunState::FirstRunState(QuillmoorStore& store, QWidget* parent) : FirstRunState(parent, store.live().thisMac()) {
    // The store is the context object, so Qt drops the connection when either it or the view is
    // destroyed, and the captured reference is not used after that.
    connect(this, &FirstRunState::demoRequested, &store, [&store] { showDemo(store); });
    connect(this, &FirstRunState::addMachineRequested, &store, [&store] { addMachine(store); });
}

void FirstRunState::showDemo(QuillmoorStore& store) {
    store.setDemoMode(true);
    store.start();
}

void FirstRunState::addMachine(QuillmoorStore& store) {
    store.setSettingsPageRequest(QuillmoorSettingsPage::machines);
    // The callback may be unset; then the page is requested but nothing opens here.
    if (store.onSettings)
        store.onSettings();
}

}  // namespace quillmoor

#include "moc_first_run_state.cpp"
