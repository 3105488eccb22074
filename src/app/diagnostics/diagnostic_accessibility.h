#pragma once

// A bounded walk of the app's own accessibility tree (what assistive technology gets
// through QAccessible), for self-checks that prove a control is named, enabled, pressable
// and where it is drawn. Main thread only.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QAccessibleInterface;
class QObject;

namespace quillmoor {

class DiagnosticAccessibility {
public:
    // An element of the tree; `object` may have no accessible interface at all.
    DiagnosticAccessibility(QAccessibleInterface* element, int depth);
    DiagnosticAccessibility(QObject* object, int depth);

    // The elements below `root` (a widget, window or any QObject with an accessible
    // interface), depth first, the root at depth 0, each element once however often it
    // is listed. Throws DiagnosticFailure when the application's own element is not
    // inspectable, the root has no interface, or an element would sit at depth
    // `maxDepth` or beyond or be element number `limit` + 1. Checks use 24 (16 for the
    // control check) and 512.
    static QList<DiagnosticAccessibility> elements(QObject* root, int maxDepth, int limit);

    int depth() const { return m_depth; }
    // Null once the element is gone, or for an object without an interface.
    QAccessibleInterface* element() const;
    QObject* object() const;
    // The element's name text when not empty, else its label, else "".
    QString name() const;
    // The nineteen keys a report records for the element.
    QJsonObject observation() const;

private:
    QPointer<QObject> m_object;
    unsigned m_id = 0;  // QAccessible's id of the interface, 0 when there is none
    int m_depth = 0;
};

}  // namespace quillmoor
