#pragma once

// What the open panel shows for its detail pages: the command palette over any page,
// else the view of the page on screen, the session page among them.

#include <functional>
#include <optional>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "core/sessions/codex_thread_link.h"

namespace quillmoor {

class QuillmoorStore;

namespace DetailPageContent {

// Starts a program detached with an argument list; false when it could not start.
using StartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;
StartDetached systemStart();

// The palette when it is shown, else the page on screen; none without either.
QWidget* make(QuillmoorStore& store, QWidget* parent, StartDetached start = systemStart());

// The session page of the store's thread page, or the page of a session that is gone.
QWidget* sessionPage(QuillmoorStore& store, QWidget* parent, StartDetached start = systemStart());

// The session page's terminal action: for a session on the SSH machine with a terminal
// link, opens the ssh link with its registered handler, else a terminal running ssh to
// the alias; then closes the panel. Nothing for any other session. Never a shell.
// The link is asked of the store again when the button is pressed.
void openTerminal(QuillmoorStore& store, const std::optional<CodexThreadLink>& link, const StartDetached& start);

}  // namespace DetailPageContent

}  // namespace quillmoor
