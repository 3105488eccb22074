#pragma once

// The self-check harness's front door. Its sixteen rows, fixed here in dispatch order,
// are tested one by one against the process arguments; the first that matches runs its
// check instead of the app (the fifth row is the module dispatcher's whole table). A
// check whose code an area has not plugged into its slot is not built: its row does not
// match.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::QuillmoorCommandLineDiagnostics {

using Emit = std::function<void(const QString& line)>;

// How a row's flag takes its arguments.
enum class Form {
    presence,  // the flag anywhere
    value,     // the flag's first occurrence and the element after it
    exact,     // exactly `length` elements, the flag second
    module,    // the module dispatcher's own table decides
    render,    // the first of the render flags that is followed by an element
};

struct Row {
    QStringList flags;
    Form form = Form::presence;
    int length = 0;  // the exact form's element count
    // What a flag lacks when it is given without its arguments: "an output folder".
    QString requirement;
};

// The sixteen rows, in dispatch order.
const QList<Row>& rows();

// The render flags, in selection order, and the first of them followed by an element.
const QStringList& renderFlags();
std::optional<QString> renderSelection(const QStringList& arguments);

// "<flag> requires <what>." for the first flag of either table (front door order, the
// module table's order within row 5) that is present without the arguments its row
// needs; none when every flag present has them, or none is present.
std::optional<QString> missingArgumentSentence(const QStringList& arguments);

enum class Outcome { noMatch, passed, failed };

// Runs the first matching row. A failing check hands its sentence to `fail` (lines
// already emitted stay emitted). When no row runs but a recognised flag lacks its
// arguments, that is a failure too: "<flag> requires <what>.".
Outcome dispatch(const QStringList& arguments, const Emit& emit, const Emit& fail);

// False when no flag matched (the app starts). A passing check emits its summary and
// answers true; a failure writes its sentence and a line feed to standard error and ends
// the process with status 1.
bool run(const QStringList& arguments, const Emit& emit);

}  // namespace quillmoor::QuillmoorCommandLineDiagnostics
