#include "core/sessions/process_arguments.h"

#include <cstring>

#include "core/foundation/text.h"


namespace quillmoor {
namespace {

// Strict UTF-8: bytes that do not decode cleanly give an empty string, so a damaged
// argument can never look like a different, valid one.
QString decodeStrict(const char* data, qsizetype size) {
    return strictUtf8(QByteArrayView(data, size)).value_or(QString());
}

// Environment strings are "NAME=value" with a non-empty name; others are skipped.
void addEnvironmentEntry(QHash<QString, QString>& environment, const QString& entry) {
    const qsizetype equals = entry.indexOf(u'=');
    if (equals <= 0)
        return;
    environment.insert(entry.left(equals), entry.mid(equals + 1));
}

}  // namespace

std::optional<ProcessArguments> ProcessArguments::parse(const QByteArray& buffer) {
    const qsizetype size = buffer.size();
    if (size < 5)
        return std::nullopt;
    const char* bytes = buffer.constData();
    quint32 count = 0;
    std::memcpy(&count, bytes, sizeof count);
    if (count == 0 || count > maximumArgumentCount)
        return std::nullopt;

    // The executable path ends at the first NUL; without one the buffer is unusable.
    const qsizetype pathEnd = buffer.indexOf('\0', 4);
    if (pathEnd < 0)
        return std::nullopt;

    const qsizetype limit = qsizetype(count) + maximumEnvironmentStrings;
    QStringList strings;
    qsizetype position = pathEnd;
    while (strings.size() < limit) {
        // Padding sits between the path and the arguments; after the arguments a NUL
        // is the empty string that ends the environment.
        if (strings.size() < qsizetype(count)) {
            while (position < size && bytes[position] == '\0')
                ++position;
        }
        if (position >= size)
            break;
        qsizetype end = buffer.indexOf('\0', position);
        if (end < 0)
            end = size;
        if (end == position)
            break;
        strings.append(decodeStrict(bytes + position, end - position));
        position = end + 1;
        if (position >= size)
            break;
    }
    if (strings.size() < qsizetype(count))
        return std::nullopt;

    ProcessArguments result;
    result.arguments = strings.first(count);
    for (qsizetype i = count; i < strings.size(); ++i)
        addEnvironmentEntry(result.environment, strings.at(i));
    return result;
}

std::optional<ProcessArguments> ProcessArguments::fromProcFiles(const QByteArray& cmdline,
                                                                const QByteArray& environ) {
    // Each argument ends with a NUL; a last argument without one (a process that
    // rewrote its arguments) still counts. Empty arguments are real arguments here.
    ProcessArguments result;
    qsizetype position = 0;
    while (position < cmdline.size()) {
        if (result.arguments.size() >= qsizetype(maximumArgumentCount))
            return std::nullopt;
        qsizetype end = cmdline.indexOf('\0', position);
        if (end < 0)
            end = cmdline.size();
        result.arguments.append(decodeStrict(cmdline.constData() + position, end - position));
        position = end + 1;
    }
    if (result.arguments.isEmpty())
        return std::nullopt;

    // As in the kernel buffer, an empty string ends the environment.
    qsizetype considered = 0;
    position = 0;
    while (position < environ.size() && considered < maximumEnvironmentStrings) {
        qsizetype end = environ.indexOf('\0', position);
        if (end < 0)
            end = environ.size();
        if (end == position)
            break;
        addEnvironmentEntry(result.environment, decodeStrict(environ.constData() + position, end - position));
        ++considered;
        position = end + 1;
    }
    return result;
}

}  // namespace quillmoor
