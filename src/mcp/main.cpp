// QuillmoorMCP: an MCP server over standard input and output. Each line on standard
// input is one JSON-RPC request; each reply is one line, written in a single write. A
// line longer than 64 KiB is answered with an error and skipped, never held whole.

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include "core/foundation/paths.h"
#include "core/mcp/quillmoor_mcp_protocol.h"

namespace {

constexpr size_t kReadSize = 4096;
// Longest request line read, without its LF.
constexpr qsizetype kLineLimit = 65536;

// Writes the whole line; a client that went away is not an error worth dying for.
void writeLine(const QByteArray& line) {
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

// The answer to a line too long to read: its id cannot be known.
const QByteArray& tooLongReply() {
    namespace protocol = quillmoor::mcp::QuillmoorMCPProtocol;
    const QString message = QStringLiteral("Invalid JSON-RPC request: the line is longer than 65536 bytes.");
    static const QByteArray reply =
        protocol::serialize(protocol::failure(QJsonValue::Null, -32600, message)).append('\n');
    return reply;
}

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    namespace protocol = quillmoor::mcp::QuillmoorMCPProtocol;
    const QString directory = quillmoor::paths::supportDirectory();

    // Read straight into one buffer sized once, and answer its lines where they lie.
    QByteArray buffer;
    buffer.reserve(kLineLimit + qsizetype(kReadSize));
    // The rest of an overlong line, already answered, is dropped up to its LF.
    bool skipping = false;
    for (;;) {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + qsizetype(kReadSize));
        const ssize_t n = ::read(STDIN_FILENO, buffer.data() + kept, kReadSize);
        buffer.resize(kept + (n > 0 ? qsizetype(n) : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // end of input or a failed read
        qsizetype start = 0;
        if (skipping) {
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0) {
                buffer.resize(0);
                continue;
            }
            skipping = false;
            start = end + 1;
        }
        qsizetype newline;
        while ((newline = buffer.indexOf('\n', start)) >= 0) {
            if (newline - start > kLineLimit) {
                writeLine(tooLongReply());
            } else {
                const QByteArray line = QByteArray::fromRawData(buffer.constData() + start, newline - start);
                if (auto reply = protocol::replyLine(line, directory, now())) {
                    reply->append('\n');
                    writeLine(*reply);
                }
            }
            start = newline + 1;
        }
        if (buffer.size() - start > kLineLimit) {
            writeLine(tooLongReply());
            skipping = true;
            buffer.resize(0);
            continue;
        }
        buffer.remove(0, start);
    }
    return 0;
}
