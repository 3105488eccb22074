#include "app/sources/codex_bridge.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "core/foundation/uuid_text.h"

namespace quillmoor::CodexBridge {

namespace {

QString bridgeText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

std::optional<QString> refusal(const QString& threadID, const QString& text) {
    if (!uuidFromText(threadID) || text.trimmed().isEmpty() || text.toUtf8().size() > kMaxPromptBytes)
        return bridgeText("Choose a session and a prompt under 32 KB.");
    return std::nullopt;
}

void send(const QString& destination, const QString& threadID, const QString& text, QObject* context,
          std::function<void(const Reply&)> done) {
    (void)destination;
    // The connection helper is not part of this build, so every valid send fails with
    // the sentence for a missing helper.
    Reply reply = std::unexpected(refusal(threadID, text).value_or(
        bridgeText("The bundled Codex connection helper is missing.")));
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, reply = std::move(reply), done = std::move(done)] {
        if (guard && done)
            done(reply);
    });
}

}  // namespace quillmoor::CodexBridge
