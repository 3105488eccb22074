#pragma once

// The accessibility tree of a view as text, one element a line, indented by depth:
// role, name and, when set, description and value. Invisible elements are left out.
// Saved beside the view's pictures so a reader can check what a screen reader hears.

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

#include "../sources/view_pictures.h"

namespace quillmoor::testing {

inline void collectAccessible(QAccessibleInterface* node, int depth, QStringList& lines) {
    if (!node || node->state().invisible)
        return;
    QString line = QString(depth * 2, u' ') + QString::number(int(node->role())) + u' ' + node->text(QAccessible::Name);
    if (const QString description = node->text(QAccessible::Description); !description.isEmpty())
        line += QStringLiteral(" | ") + description;
    if (const QString value = node->text(QAccessible::Value); !value.isEmpty())
        line += QStringLiteral(" = ") + value;
    if (node->state().selected)
        line += QStringLiteral(" [selected]");
    lines.append(line);
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), depth + 1, lines);
}

inline QStringList accessibleDump(QWidget& widget, const QString& name = {}) {
    QStringList lines;
    collectAccessible(QAccessible::queryAccessibleInterface(&widget), 0, lines);
    if (!name.isEmpty()) {
        QFile file(pictureFolder() + QStringLiteral("/%1.accessible.txt").arg(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(lines.join(u'\n').toUtf8() + '\n');
    }
    return lines;
}

// Whether some line of the dump holds `text`.
inline bool dumpHolds(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
}

}  // namespace quillmoor::testing
