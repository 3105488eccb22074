#pragma once

// The privacy curtain on every view that shows private sample text, judged from the
// pixels a viewer of a shared screen would see: each view is rendered with the curtain
// down, where it must show some of its private sample words, and with the curtain raised
// by display mirroring, where it must show none of them and say "Hidden" instead; then
// Clipboard alone is revealed. The text comes back through on-device text recognition
// of captures at device-pixel ratio 2. Main thread; sample data only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace CurtainPanesCheck {

struct Fixture {
    QString name;
    // The private words the view shows with the curtain down, lower case; a word matches
    // anywhere inside the recognised text.
    QStringList secrets;
    // None: the open panel, 768 points wide and as tall as the panel's cap.
    std::optional<QSize> size;
    // Prepares the store and builds the view to capture; may throw.
    std::function<std::unique_ptr<QWidget>(QuillmoorStore& store)> show;
};

// The thirteen views, in the order they are rendered.
const QList<Fixture>& fixtures();

// The words of `secrets` that `text` (the recognised lines) contains, in `secrets` order,
// and whether it says the curtain's placeholder.
struct Seen {
    QStringList seen;
    bool hidden = false;
};
Seen secretsIn(const QStringList& recognised, const QStringList& secrets);

// "[\"a\", \"b\"]": a word list as the failure sentences write it.
QString wordList(const QStringList& words);

// Writes the 28 images into `folder` (created with its parents) and answers "Curtained
// 13 private views: none shows its sample private text, and a reveal shows only its own
// pane.", or throws the first broken rule's sentence. The images written so far stay.
// `views` replaces the thirteen (tests); the reveal step takes its clipboard and notes
// views from there when it has them.
QString run(const QString& folder, const QList<Fixture>& views = fixtures());

// Fills the last step of the module check.
void install();

}  // namespace CurtainPanesCheck
}  // namespace quillmoor
