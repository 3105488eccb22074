#pragma once

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

// The arguments and environment of one process, read from what the kernel reports.
// Both readers bound their work and give none for anything they cannot trust.
struct ProcessArguments {
    static constexpr quint32 maximumArgumentCount = 4096;
    static constexpr qsizetype maximumEnvironmentStrings = 1024;

    QStringList arguments;               // the program name first
    QHash<QString, QString> environment;  // a later entry of a name replaces an earlier one

    // The kernel's argument buffer (KERN_PROCARGS2): the argument count as a 32-bit
    // integer in host byte order, the executable path and its NUL padding, the
    // arguments, then the environment strings, each ended by a NUL.
    static std::optional<ProcessArguments> parse(const QByteArray& buffer);

    // The contents of /proc/<pid>/cmdline and /proc/<pid>/environ: NUL-ended strings.
    // Gives the same value as parse() for the same process, under the same bounds.
    static std::optional<ProcessArguments> fromProcFiles(const QByteArray& cmdline, const QByteArray& environ);

    bool operator==(const ProcessArguments&) const = default;
};

}  // namespace quillmoor
