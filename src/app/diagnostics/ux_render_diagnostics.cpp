#include "app/diagnostics/ux_render_diagnostics.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include "app/diagnostics/diagnostic_failure.h"

namespace quillmoor::QuillmoorUXRenderDiagnostics {

namespace {

const QString kUXRenderSecondaryFlag = QStringLiteral("--check-secondary-render");
const QString kUXRenderNativeFlag = QStringLiteral("--check-ux-render");
const QString kUXRenderWelcomeFlag = QStringLiteral("--check-welcome-render");

QString uxRenderText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString renderedLine(const char* text, qsizetype count) {
    return uxRenderText(text).arg(count);
}

// The output folder, made with its parents; an existing folder is fine.
QString makeRenderFolder(const QString& argument) {
    const QString folder = QFileInfo(argument).absoluteFilePath();
    std::error_code error;
    const std::filesystem::path path(folder.toStdString());
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        //: A self-check could not make its output folder; %1 the folder, %2 the system's reason.
        ModuleDiagnostics::fail(uxRenderText("The folder %1 could not be created: %2.")
                                    .arg(folder, QString::fromLocal8Bit(error.message())));
    return folder;
}

}  // namespace

const QStringList& flags() {
    static const QStringList list{kUXRenderSecondaryFlag, kUXRenderNativeFlag, kUXRenderWelcomeFlag};
    return list;
}

std::optional<Selection> selection(const QStringList& arguments) {
    for (const QString& flag : flags()) {
        const qsizetype at = arguments.indexOf(flag);
        if (at >= 0 && at + 1 < arguments.size())
            return Selection{flag, at};
    }
    return std::nullopt;
}

std::optional<double> screenHeight(const std::optional<QString>& value) {
    if (!value || value->isEmpty() || value->front().isSpace() || value->back().isSpace())
        return std::nullopt;
    bool parsed = false;
    const double height = value->toDouble(&parsed);
    // A height that is not a finite number would leave the panel without a cap.
    if (!parsed || !std::isfinite(height))
        return std::nullopt;
    return height;
}

QStringList run(const QStringList& arguments, const Services& services) {
    const auto selected = selection(arguments);
    if (!selected)
        return {};
    const QString folder = makeRenderFolder(arguments.at(selected->index + 1));
    std::optional<QString> name;
    if (selected->index + 2 < arguments.size())
        name = arguments.at(selected->index + 2);

    if (selected->flag == kUXRenderWelcomeFlag) {
        const QStringList names = services.renderWelcome(folder);
        services.writeManifest(names, folder, QStringLiteral("welcome.json"));
        //: The welcome render's summary; %1 the number of images.
        return {renderedLine("Rendered %1 inert welcome fixtures.", names.size())};
    }
    if (selected->flag == kUXRenderSecondaryFlag) {
        // Until a family registers its renderer, the whole set is empty rather than wrong.
        const QStringList names = !name && services.inventory().isEmpty() ? QStringList()
                                                                           : services.renderRegistry(folder, name);
        services.writeManifest(names, folder, QStringLiteral("manifest.json"));
        //: The secondary render's summary; %1 the number of images.
        return {renderedLine("Rendered %1 isolated secondary fixtures.", names.size())};
    }
    // A registry fixture alone: no route checks and nothing printed.
    if (name && services.inventory().contains(*name)) {
        const QStringList names = services.renderRegistry(folder, name);
        services.writeManifest(names, folder, *name + QStringLiteral(".json"));
        return {};
    }
    const QString routes = services.checkRoutes();
    const QStringList names = services.renderNative(folder, name);
    services.writeManifest(names, folder, name ? *name + QStringLiteral(".json") : QStringLiteral("manifest.json"));
    return {
        routes,
        //: The UX render's summary; %1 the number of images.
        renderedLine("Rendered %1 native UX fixtures. Sample data only; no telemetry, recording, microphone, "
                     "permission or send action.",
                     names.size()),
        uxRenderText("Renderer: Ordinary native release"),
    };
}

QStringList run(const QStringList& arguments) {
    return run(arguments, defaultServices());
}

}  // namespace quillmoor::QuillmoorUXRenderDiagnostics
