#pragma once

// Sends a follow-up prompt into a Codex chat on the SSH machine through the bundled
// connection helper. The answer is the sentence to show, or the error's sentence.

#include <expected>
#include <optional>
#include <functional>

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quillmoor {

namespace CodexBridge {

inline constexpr qsizetype kMaxPromptBytes = 32768;

using Reply = std::expected<QString, QString>;

// The input check every send makes first: a UUID thread id and a prompt that is not
// blank and at most 32768 bytes of UTF-8. None when the input may be sent.
std::optional<QString> refusal(const QString& threadID, const QString& text);

// Answers on the thread of `context`, never before returning.
void send(const QString& destination, const QString& threadID, const QString& text, QObject* context,
          std::function<void(const Reply&)> done);

}  // namespace CodexBridge

}  // namespace quillmoor
