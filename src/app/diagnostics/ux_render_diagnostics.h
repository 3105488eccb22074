#pragma once

// The UX render driver: three flags that turn real interface states, drawn with sample
// data, into PNG files with a manifest beside them.
//   --check-ux-render DIR [NAME]        the route checks, the native captures, then every
//                                       registry fixture (NAME: only that one)
//   --check-welcome-render DIR          the welcome fixtures
//   --check-secondary-render DIR [NAME] the registry's fixtures (all, or the one named)
// Every failure is a DiagnosticFailure carrying its sentence; images already written stay.

#include <functional>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::QuillmoorUXRenderDiagnostics {

// The render flags, in the order that decides between them.
const QStringList& flags();

struct Selection {
    QString flag;
    qsizetype index = 0;  // where the flag stands in the arguments
    bool operator==(const Selection&) const = default;
};

// The render set the arguments name: for each flag in flags() order, its first
// occurrence counts only when an argument follows it. None when no flag counts, so the
// front door goes on with its later rows.
std::optional<Selection> selection(const QStringList& arguments);

// The panel height a QUILLMOOR_RENDER_SCREEN_HEIGHT value stands for: the whole value
// must read as a number, spaces around it included; anything else is ignored (none).
std::optional<double> screenHeight(const std::optional<QString>& value);

// What a run reaches beyond this driver. Tests hand their own; defaultServices() wires
// the app's checks, renderers and manifest writer.
struct Services {
    // The UX route checks' summary line; throws their failure.
    std::function<QString()> checkRoutes;
    // The visual fixture registry: its names, and its renders into a folder (all, or the
    // one named), answering the names written.
    std::function<QStringList()> inventory;
    std::function<QStringList(const QString& folder, const std::optional<QString>& fixture)> renderRegistry;
    std::function<void(const QStringList& names, const QString& folder, const QString& filename)> writeManifest;
    // The welcome fixtures rendered into the folder; answers their names.
    std::function<QStringList(const QString& folder)> renderWelcome;
    // The native UX captures (and, without a fixture name, the registry after them).
    std::function<QStringList(const QString& folder, const std::optional<QString>& fixture)> renderNative;
};
Services defaultServices();

// The lines to print, in order; empty when no render flag applies or nothing is printed.
QStringList run(const QStringList& arguments, const Services& services);
QStringList run(const QStringList& arguments);

// Plugs the driver into the front door's render row.
void install();

}  // namespace quillmoor::QuillmoorUXRenderDiagnostics
