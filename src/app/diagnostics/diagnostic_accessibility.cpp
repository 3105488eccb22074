/*
 * Flattens the accessibility tree below a root into a list of small records, then describes a
 * record on request. A record keeps an accessibility id and a weak object pointer, never the
 * interface itself, so it can outlive its control. Each later question looks the interface up
 * again by id and gets blank answers once the element is gone. The walk shares one visited set and
 * one result list across its recursion, and throws when it passes a bound, so a caller never
 * receives a shortened list.
 */
#include "app/diagnostics/diagnostic_accessibility.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtGui/QAccessible>

#include "app/diagnostics/diagnostic_failure.h"

namespace quillmoor {

namespace {

// The rectangle as the reports have always written it: origin and size in braces.
QString accessibilityFrameText(const QRect& frame) {
    // An element at 10, 20 that is 300 wide and 40 high reads {{10, 20}, {300, 40}}; the default
    // QRect used for a missing element reads {{0, 0}, {0, 0}}.
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QString accessibilityRoleName(QAccessible::Role role) {
    // valueToKey answers null for a number without an enumerator. Such a role is written in
    // hexadecimal without a prefix, so 4096 becomes 1000.
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

// The element's own type: a view's class, or the interface's for an element that is no
// object (a table cell, a list row).
QString accessibilityClassName(QAccessibleInterface* element, QObject* object) {
    if (element && element->object())
        return QString::fromLatin1(element->object()->metaObject()->className());
    if (element) {
        // typeid on the dereferenced pointer gives the interface's dynamic class in mangled form.
        // The demangler allocates its answer with malloc, hence the std::free deleter; when it
        // reports a status other than 0 the mangled name is used.
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(typeid(*element).name(), nullptr, nullptr, &status), &std::free);
        return QString::fromLatin1(status == 0 && demangled ? demangled.get() : typeid(*element).name());
    }
    // Without an interface the object's class is the best answer left, and if the object is gone
    // too the name is empty.
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

void walkAccessibility(QAccessibleInterface* element, int depth, int maxDepth, int limit,
                       QSet<QAccessible::Id>& visited, QList<DiagnosticAccessibility>& found) {
    if (!element || !element->isValid())
        return;
    const QAccessible::Id id = QAccessible::uniqueId(element);
    // Stops an element listed under several parents from being recorded twice, and ends the
    // recursion if the tree loops back on itself. It stands before the bounds test, so a repeat
    // never counts against the limit.
    if (visited.contains(id))
        return;
    visited.insert(id);
    // With a maxDepth of 24, depth 23 is still recorded and depth 24 throws; with a limit of 512,
    // the 513th distinct element throws.
    if (depth >= maxDepth || found.size() >= limit)
        ModuleDiagnostics::fail(QStringLiteral("Native accessibility traversal exceeded its diagnostic bounds."));
    found.append(DiagnosticAccessibility(element, depth));
    // Parents are appended before their children, which gives the depth-first order. Null or
    // invalid children need no test here, as the recursive call returns at once for them.
    const int count = element->childCount();
    for (int index = 0; index < count; ++index)
        walkAccessibility(element->child(index), depth + 1, maxDepth, limit, visited, found);
}

}  // namespace

// An element such as a table cell may have no object, which leaves the id as the only handle to
// it.
DiagnosticAccessibility::DiagnosticAccessibility(QAccessibleInterface* element, int depth)
    : m_object(element ? element->object() : nullptr),
      m_id(element ? QAccessible::uniqueId(element) : 0),
      m_depth(depth) {}

// When the object has no accessible interface the id stays 0: element() then answers null, while
// object() still works.
DiagnosticAccessibility::DiagnosticAccessibility(QObject* object, int depth) : m_object(object), m_depth(depth) {
    if (QAccessibleInterface* element = object ? QAccessible::queryAccessibleInterface(object) : nullptr)
        m_id = QAccessible::uniqueId(element);
}

QList<DiagnosticAccessibility> DiagnosticAccessibility::elements(QObject* root, int maxDepth, int limit) {
    // The assertion is checked in debug builds only; in release builds, keeping to the main thread
    // is up to the caller.
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    // The app's own element first: without it nothing below can be trusted.
    QAccessibleInterface* application = qApp ? QAccessible::queryAccessibleInterface(qApp) : nullptr;
    if (!application || application->role() != QAccessible::Application)
        ModuleDiagnostics::fail(
            QStringLiteral("Native diagnostic accessibility could not inspect its own application role."));
    // A null root and a root without an interface end in the same failure.
    QAccessibleInterface* start = root ? QAccessible::queryAccessibleInterface(root) : nullptr;
    if (!start)
        ModuleDiagnostics::fail(QStringLiteral("Native accessibility root has no children selector."));
    QSet<QAccessible::Id> visited;
    QList<DiagnosticAccessibility> found;
    walkAccessibility(start, 0, maxDepth, limit, visited, found);
    return found;
}

QAccessibleInterface* DiagnosticAccessibility::element() const {
    if (m_id == 0)
        return nullptr;
    // The lookup is repeated on every call because the interface may have been deleted since the
    // walk. An interface can also outlast its object, which is what the validity test catches.
    QAccessibleInterface* element = QAccessible::accessibleInterface(m_id);
    return element && element->isValid() ? element : nullptr;
}

QObject* DiagnosticAccessibility::object() const {
    return m_object;
}

QString DiagnosticAccessibility::name() const {
    QAccessibleInterface* interface = element();
    if (!interface)
        return {};
    // Qt has one name text, which serves as both title and label.
    return interface->text(QAccessible::Name);
}

QJsonObject DiagnosticAccessibility::observation() const {
    QAccessibleInterface* interface = element();
    // This one flag feeds nearly all the availability keys, since a Qt interface answers all of
    // those questions or is absent. A missing element still yields every key, with empty, false or
    // zero values, so reports keep one shape.
    const bool answers = interface != nullptr;
    QString value;
    if (answers) {
        // Controls with a numeric value, such as sliders, offer a value interface, which is
        // preferred; others give their value as text.
        if (QAccessibleValueInterface* valueInterface = interface->valueInterface())
            value = valueInterface->currentValue().toString();
        else
            value = interface->text(QAccessible::Value);
    }
    // A default State has every bit clear, so "not disabled" alone would make a missing element
    // look enabled. That is why the enabled key also requires an answer.
    const QAccessible::State state = answers ? interface->state() : QAccessible::State();
    // Stays null for elements that offer no actions, and the press key below tests for that before
    // asking for the action names.
    const QAccessibleActionInterface* actions = answers ? interface->actionInterface() : nullptr;
    return QJsonObject{
        {QStringLiteral("depth"), m_depth},
        {QStringLiteral("class"), accessibilityClassName(interface, m_object)},
        {QStringLiteral("role"), answers ? accessibilityRoleName(interface->role()) : QString()},
        {QStringLiteral("title"), answers ? interface->text(QAccessible::Name) : QString()},
        {QStringLiteral("label"), answers ? interface->text(QAccessible::Name) : QString()},
        {QStringLiteral("help"), answers ? interface->text(QAccessible::Help) : QString()},
        {QStringLiteral("value"), value},
        {QStringLiteral("enabled"), answers && !state.disabled},
        {QStringLiteral("selected"), answers && state.selected},
        {QStringLiteral("focused"), answers && state.focused},
        {QStringLiteral("frame"), accessibilityFrameText(answers ? interface->rect() : QRect())},
        {QStringLiteral("rawChildCount"), answers ? interface->childCount() : 0},
        {QStringLiteral("roleSelectorAvailable"), answers},
        {QStringLiteral("childrenSelectorAvailable"), answers},
        {QStringLiteral("titleSelectorAvailable"), answers},
        {QStringLiteral("labelSelectorAvailable"), answers},
        {QStringLiteral("enabledSelectorAvailable"), answers},
        {QStringLiteral("frameSelectorAvailable"), answers},
        {QStringLiteral("pressSelectorAvailable"),
         actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction())},
    };
}

}  // namespace quillmoor
