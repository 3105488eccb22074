#pragma once

// The processes this machine runs, as /proc shows them: for each, its id, its command name
// (at most 15 characters, as the kernel keeps it) and the fields of its stat line after
// the name (state, parent, ..., utime at index 11, stime at 12).

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor::testing {

template <typename Visit>
void forEachProcess(Visit visit) {
    using namespace Qt::StringLiterals;
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        visit(pid, line.mid(open + 1, close - open - 1), line.mid(close + 2).split(' '));
    }
}

}  // namespace quillmoor::testing
