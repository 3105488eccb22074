#pragma once

// A Claude Code transcript of one finished turn, as the collector reads it.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace quillmoor::testing {

// The project folder under ~/.claude/projects/ the transcript belongs in.
inline QString claudeProjectFolder(const QString& home) {
    return home + QStringLiteral("/.claude/projects/-home-u-src-atlas");
}

// One prompt and its answer, both half a minute old.
inline QByteArray finishedClaudeTurn(const QString& session) {
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-30).toString(Qt::ISODateWithMs);
    return QStringLiteral(
               R"({"type":"user","sessionId":"%1","cwd":"/home/u/src/atlas","timestamp":"%2","message":{"role":"user","content":"Add retry to the upload client"}})"
               "\n"
               R"({"type":"assistant","sessionId":"%1","cwd":"/home/u/src/atlas","requestId":"req_1","timestamp":"%2","message":{"id":"msg_1","role":"assistant","model":"claude-sonnet-4-5","usage":{"input_tokens":10,"output_tokens":50},"content":[{"type":"text","text":"Done."}]}})"
               "\n")
        .arg(session, at)
        .toUtf8();
}

}  // namespace quillmoor::testing
