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

    // Read straight into one buffer sized once, and answer its lines where they lie.
    QByteArray buffer;
    buffer.reserve(kBufferLimit + qsizetype(kReadSize));
    for (;;) {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + qsizetype(kReadSize));
        const ssize_t n = ::read(STDIN_FILENO, buffer.data() + kept, kReadSize);
        buffer.resize(kept + (n > 0 ? qsizetype(n) : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // end of input or a failed read
        if (buffer.size() > kBufferLimit)
            break;  // lines completed by this read go unanswered
        qsizetype start = 0;
        qsizetype newline;
        while ((newline = buffer.indexOf('\n', start)) >= 0) {
            const QByteArray line = QByteArray::fromRawData(buffer.constData() + start, newline - start);
            auto reply = protocol::replyLine(line, directory, now());
            start = newline + 1;
            if (reply) {
                reply->append('\n');
                writeLine(*reply);
            }
        }
        buffer.remove(0, start);
    }
    return 0;
}
