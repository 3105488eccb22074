#pragma once

// The notes module's value: the note being typed and the notes already filed into the
// notes app, most recent first.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct QuickNote {
    QUuid id;
    QString text;                  // as typed, line breaks included
    double createdAt = 0;          // seconds since 1970
    std::optional<double> sentAt;  // when it was filed; none until then

    // The first line holding more than white space, without spaces and tabs at its
    // ends, cut to 120 characters; "Quillmoor note" when there is none.
    QString title() const;
    // The note as an HTML body for the notes app: the first non-blank line as the
    // heading, each later line as its own div, every special character escaped.
    QString notesHTML() const;

    static json::Result<QuickNote> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const QuickNote&) const = default;
};

struct QuickNotes {
    static constexpr qsizetype capacity = 50;          // filed notes kept
    static constexpr qsizetype maximumLength = 20'000;  // characters of the draft, kept by the controller
    static constexpr qsizetype titleLength = 120;
    // The filing script; it takes the body and the folder name as its two arguments, so
    // neither is ever part of the script text.
    static const QString& appleScript();

    QString draft;
    QList<QuickNote> sent;

    // The draft holds more than white space and line breaks.
    bool canSend() const;
    // Puts a copy filed at `at` first and keeps the 50 most recent.
    void recordSent(const QuickNote& note, double at);
    // After `filed` went out: the draft loses that text at its start (and the line
    // breaks after it), keeping whatever was typed since.
    void clearSent(const QString& filed);

    // A missing draft is empty; unreadable filed notes are dropped.
    static json::Result<QuickNotes> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const QuickNotes&) const = default;
};

}  // namespace quillmoor
