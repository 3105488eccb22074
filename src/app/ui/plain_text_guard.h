#pragma once

// Text from outside the app (files, players, agents, peers, the clipboard) reaches
// tooltips, "What's this?" help, message boxes and labels. Qt reads any of them as rich
// text when it looks like markup, and its rich text opens `<img src>` files on the GUI
// thread, where a FIFO blocks the app for good. Installed once on the application, the
// guard shows every tooltip and "What's this?" text as the plain text it was given, and
// makes every label and message box left on automatic format plain before it is shown.
// Labels meant as rich text say so (Qt::RichText) and escape what they quote.
// Tooltips and "What's this?" texts show their direction controls and invisible
// characters as tokens (HiddenCharacters::revealed), so a text cannot turn itself around.

class QString;

namespace quillmoor::PlainTextGuard {

// Watches every widget of the application from now on; a second call does nothing.
void install();

// `text` in a form a tooltip shows exactly as written: unchanged when Qt would show it
// plain anyway, else escaped into markup that renders to the same characters.
QString tipShowing(const QString& text);

}  // namespace quillmoor::PlainTextGuard
