#include "core/sources/collector_script.h"

#include "core/foundation/text.h"

#include <QtCore/QList>

namespace quillmoor::CollectorScript {
namespace {

// The first byte after leading spaces and tabs is "#".
bool isCommentLine(QByteArrayView line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return c == '#';
    }
    return false;
}

}  // namespace

QByteArray sent(const QByteArray& script) {
    if (!strictUtf8(script))
        return script;

    // Every byte tested here is ASCII, so working on the UTF-8 bytes gives the same
    // lines as working on the text, and keeps the kept lines exactly as they were.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) == '\n' && !(i > 0 && script.at(i - 1) == '\r')) {
            lines.append(QByteArrayView(script).sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.append(QByteArrayView(script).sliced(start));

    QByteArray result;
    result.reserve(script.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line stays whatever it holds: it may be the interpreter line.
        if (i > 0 && isCommentLine(lines.at(i)))
            continue;
        if (i > 0)
            result.append('\n');
        result.append(lines.at(i));
    }
    return result;
}

}  // namespace quillmoor::CollectorScript
