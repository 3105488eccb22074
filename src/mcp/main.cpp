// QuillmoorMCP: an MCP server over standard input and output. Each line on standard
// input is one JSON-RPC request; each reply is one line, written in a single write.

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include "core/foundation/paths.h"
#include "core/mcp/quillmoor_mcp_protocol.h"

namespace {

constexpr size_t kReadSize = 4096;
constexpr qsizetype kBufferLimit = 65536;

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

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    namespace protocol = quillmoor::mcp::QuillmoorMCPProtocol;
    const QString directory = quillmoor::paths::supportDirectory();

    QByteArray buffer;
    char chunk[kReadSize];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, kReadSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // end of input or a failed read
        buffer.append(chunk, n);
        if (buffer.size() > kBufferLimit)
            break;  // lines completed by this read go unanswered
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            auto reply = protocol::replyLine(line, directory, now());
            if (reply) {
                reply->append('\n');
                writeLine(*reply);
            }
        }
    }
    return 0;
}
