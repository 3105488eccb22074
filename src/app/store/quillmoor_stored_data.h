#pragma once

// The store's file reads that run on its persistence worker: status cards left by the
// MCP server, and the activity history loaded at launch. Nothing here reports an
// error; a damaged file never stops the app.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/inbox/activity_history.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor::QuillmoorStoredData {

inline constexpr int kCardsPerRead = 20;
inline constexpr qint64 kCardMaxBytes = 4096;
inline constexpr qsizetype kCardTitleMaxCharacters = 120;
inline constexpr qsizetype kCardDetailMaxCharacters = 500;
inline constexpr double kCardMaxLead = 5;
inline constexpr double kCardMaxAge = 60;
inline constexpr qint64 kActivityMaxBytes = 16777216;
// How old (seconds) a card the MCP server left half-written must be before it goes.
inline constexpr double kCardTemporaryMaxAge = 60;
// How many card names that could not be deleted are remembered and skipped.
inline constexpr qsizetype kStuckCardLimit = 256;

// Whether `name` is "<UUID>.json" with a UUID in its 36-character form.
bool isCardName(const QString& name);

// Reads, checks and deletes at most 20 card files of `folder` at time `now`; returns
// the accepted cards as events in listing order. Only regular files are read (a link,
// FIFO or device is refused without being opened for reading, and its name removed).
// `stuck` holds card names whose removal failed earlier: they are skipped, so a card
// that cannot be deleted never takes the place of later ones. Half-written cards are
// never read; old ones are removed as `sweepCardTemporaries` does.
QList<QuillmoorEvent> readCards(const QString& folder, double now, QSet<QString>& stuck);

// Removes the half-written cards (".<UUID>.json.tmp") a killed MCP server left in
// `folder`: regular files last changed at least a minute before `now` (younger ones may
// still be being written). Returns how many were removed.
int sweepCardTemporaries(const QString& folder, double now);

// How the launch load of the activity file ended.
struct ActivityLoad {
    enum class Outcome : quint8 {
        missing,      // no file: nothing touched
        loaded,       // `history` holds it
        setAside,     // unusable; moved aside under a free "unreadable" name
        unavailable,  // could not be examined or set aside: the file is still there
    };
    Outcome outcome = Outcome::missing;
    std::optional<ActivityHistory> history;
    // Saving over the file would destroy a history that could not be read.
    bool protectsFile() const { return outcome == Outcome::unavailable; }
};

// Loads the activity file at `path`. A file of 16 MiB or more, one that is not a
// regular file, cannot be read or does not decode is renamed to
// "<base>.unreadable.json" (or "<base>.unreadable-N.json" when that name is taken: an
// earlier set-aside file is never replaced).
ActivityLoad loadActivity(const QString& path);

// The name a set-aside file takes: "<base>.unreadable.json" for the first, then
// "<base>.unreadable-<n>.json" for n from 2.
QString setAsideName(const QString& path, int attempt);

}  // namespace quillmoor::QuillmoorStoredData
