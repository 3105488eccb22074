#pragma once

// Finds the video-call link among an event's texts: the first https link to a known
// call service whose path names a meeting.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace quillmoor::MeetingLink {

// The hosts of the call services; a subdomain of one counts as that service.
const QStringList& callHosts();

// The first call link of the first text that holds one; ordinary links never count.
std::optional<QUrl> find(const QList<std::optional<QString>>& texts);

// An https link to a call host whose path names a meeting.
bool isCall(const QUrl& url);

// Every "scheme://" link in the text, in order: up to white space or <>", without
// trailing punctuation that closes nothing, and only when it parses strictly.
QList<QUrl> links(const QString& text);

}  // namespace quillmoor::MeetingLink
