/*
 * Keeps the list of visual fixtures, has the registered families draw them and records the results
 * in a JSON manifest. The inventory combines fixed names that a family has claimed with names that
 * families supply themselves. Rendering selects from that inventory and accepts only a result that
 * matches the selection exactly. The manifest reads the PNG files back from the folder, so it has
 * to be written after they are. Renderers are looked up on each call, so a family without one
 * simply contributes nothing.
 */
#include "app/diagnostics/visual_state_diagnostics.h"

#include <cmath>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QSysInfo>
#include <QtGui/QImage>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/ui/view_environment.h"
#include "core/foundation/private_files.h"

namespace quillmoor::VisualStateDiagnostics {

namespace {

using DiagnosticSlots::VisualFamily;

// A fixture image is a panel or window render: far below this.
constexpr qint64 kManifestImageLimit = 64LL * 1024 * 1024;
// Qt's logical resolution: a render at device-pixel ratio 1 is 96 dots per inch, and one
// at ratio 2 carries twice that (the capture path writes it into the PNG).
constexpr double kManifestDotsPerMeterAtOnePoint = 96 / 0.0254;

// The settings pages by title, in page order; the titles are the fixture names' own and
// never translated.
const QStringList& settingsPageTitles() {
    // Spaces stay in the names, so one page's picture is "Settings-Look and feel.png". Changing a
    // title renames its fixtures, and the renderer that lists them must change with it.
    static const QStringList titles{QStringLiteral("General"),       QStringLiteral("Machines"),
                                    QStringLiteral("Features"),      QStringLiteral("Actions"),
                                    QStringLiteral("Look and feel"), QStringLiteral("Connections"),
                                    QStringLiteral("Agent tools"),   QStringLiteral("Privacy")};
    return titles;
}

// Unlike the page titles, these are complete fixture names; inventory() adds them as they are,
// without an accessibility twin.
const QStringList& hookScreenNames() {
    static const QStringList names{QStringLiteral("Hook-warning"),         QStringLiteral("Hook-review"),
                                   QStringLiteral("Hook-review-blocked"),  QStringLiteral("Hook-review-missing"),
                                   QStringLiteral("Hook-review-matching"), QStringLiteral("Hook-claude-review"),
                                   QStringLiteral("Hook-codex-review"),    QStringLiteral("Hook-review-curtained"),
                                   QStringLiteral("Hook-removal-review"),  QStringLiteral("Hook-removal-outcome"),
                                   QStringLiteral("Hook-put-back-outcome")};
    return names;
}

// Marked noreturn because callers go on to use values that are valid only if the failure did not
// happen, such as the bytes in captureRecord().
[[noreturn]] void failVisualState(const QString& sentence) {
    throw DiagnosticFailure(sentence);
}

bool hasDuplicate(const QStringList& names) {
    // A set drops repeats, so A, B, A gives 2 against 3 and counts as a duplicate.
    return QSet<QString>(names.begin(), names.end()).size() != names.size();
}

// The fixed names one family owns, in registry order, as far as its renderer lists them.
QStringList registeredNames(VisualFamily family, const QStringList& names) {
    // Filtering runs over the fixed names, so their order wins over the renderer's. A name that
    // the renderer lists but the fixed list lacks is left out here, and drawing it would then make
    // render() fail.
    const DiagnosticSlots::VisualRenderer* renderer = DiagnosticSlots::visualRenderer(family);
    if (!renderer)
        return {};
    const QStringList owned = renderer->inventory();
    QStringList listed;
    for (const QString& name : names) {
        if (owned.contains(name))
            listed << name;
    }
    return listed;
}

QStringList familyInventory(VisualFamily family) {
    const DiagnosticSlots::VisualRenderer* renderer = DiagnosticSlots::visualRenderer(family);
    return renderer ? renderer->inventory() : QStringList();
}

QJsonObject captureRecord(const QString& name, const QString& folder) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The file is read once, and both the decoded size and the hash come from these bytes, so the
    // two always describe the same image.
    const auto bytes = PrivateFiles::read(path, kManifestImageLimit);
    if (!bytes) {
        if (bytes.error() == PrivateFiles::ReadFailure::missing)
            failVisualState(QStringLiteral("The image %1 is missing.").arg(QDir::toNativeSeparators(path)));
        failVisualState(QStringLiteral("The image %1 could not be read.").arg(QDir::toNativeSeparators(path)));
    }
    const QImage image = QImage::fromData(*bytes, "PNG");
    if (image.isNull())
        failVisualState(QStringLiteral("Invalid PNG: ") + name);
    // Pixels per point, to the hundredth; an image without a resolution is at ratio 1.
    const double ratio = std::round(image.dotsPerMeterX() / kManifestDotsPerMeterAtOnePoint * 100) / 100;
    // One ratio step is 96 / 0.0254, about 3779.5 dots per metre. An image at 7559 dots per metre
    // has ratio 2, so 1536 pixels become 768 points. The fallback to 1 also keeps the divisions
    // below from dividing by zero.
    const double points = ratio > 0 ? ratio : 1.0;
    // The variant is read from the name's ending alone, so "Settings-accessibility" counts as an
    // accessibility variant although it has no plain counterpart.
    return QJsonObject{
        {QStringLiteral("fixture"), name},
        {QStringLiteral("variant"),
         name.endsWith(QStringLiteral("-accessibility")) ? QStringLiteral("accessibility") : QStringLiteral("standard")},
        {QStringLiteral("viewport"),
         QJsonObject{{QStringLiteral("widthPoints"), image.width() / points},
                     {QStringLiteral("heightPoints"), image.height() / points}}},
        {QStringLiteral("sha256"),
         QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex())},
    };
}

QString recordedEnvironment(const char* name) {
    // Present counts, even when empty.
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QStringLiteral("unrecorded");
}

}  // namespace

// The order here is the order in the inventory. The prefix matters as well: names starting with
// "Approval-" gain an accessibility twin there, while "Settings-approval-review" does not.
const QStringList& fixtureNames() {
    static const QStringList names{
        QStringLiteral("Settings-accessibility"),
        QStringLiteral("Settings-connections-editor"),
        QStringLiteral("Settings-connections-empty"),
        QStringLiteral("Settings-connections-error"),
        QStringLiteral("Settings-connections-busy"),
        QStringLiteral("Settings-actions-empty"),
        QStringLiteral("Settings-action-editor"),
        QStringLiteral("Settings-support"),
        QStringLiteral("Settings-removal-scanning"),
        QStringLiteral("Settings-removal-review"),
        QStringLiteral("Settings-removal-removing"),
        QStringLiteral("Settings-removal-finished"),
        QStringLiteral("Settings-removal-failure"),
        QStringLiteral("Settings-approval-review"),
        QStringLiteral("Run-notice-login-off"),
        QStringLiteral("Run-notice-login-approval"),
        QStringLiteral("Run-notice-crashed"),
        QStringLiteral("Run-notice-after-update"),
        QStringLiteral("Approval-question-compact"),
        QStringLiteral("Approval-question-single"),
        QStringLiteral("Approval-question-multiple"),
        QStringLiteral("Approval-plan-review"),
        QStringLiteral("Approval-plan-long-reason"),
        QStringLiteral("Approval-command-long"),
        QStringLiteral("Approval-command-reason"),
        QStringLiteral("Approval-command-busy"),
        QStringLiteral("Approval-command-send-error"),
        QStringLiteral("Approval-command-flagged"),
        QStringLiteral("Approval-curtained-flagged"),
        QStringLiteral("Approval-curtained-unflagged"),
        QStringLiteral("Approval-curtained-asking"),
        QStringLiteral("Approval-command-truncated"),
        QStringLiteral("Approval-diff-new-file"),
        QStringLiteral("Approval-diff-expanded"),
        QStringLiteral("Approval-summary-legacy"),
        QStringLiteral("Approval-card-short"),
        QStringLiteral("Approval-card-described"),
        QStringLiteral("Approval-card-oversized"),
        QStringLiteral("Approval-card-curtained"),
    };
    return names;
}

// Builds the full fixed list first, then keeps what the secondary or approval family claims. At
// most 95 fixed names can result: 24 for the pages, 39 from fixtureNames(), 21 approval twins and
// 11 hook screens.
QStringList inventory() {
    QStringList fixed;
    for (const QString& page : settingsPageTitles()) {
        const QString base = QStringLiteral("Settings-") + page;
        // Three names for each page: General gives Settings-General, Settings-General-wide and
        // Settings-General-accessibility.
        fixed << base << base + QStringLiteral("-wide") << base + QStringLiteral("-accessibility");
    }
    for (const QString& name : fixtureNames()) {
        fixed << name;
        if (name.startsWith(QStringLiteral("Approval-")))
            fixed << name + QStringLiteral("-accessibility");
    }
    fixed << hookScreenNames();
    // The fixed names keep their order whichever family draws them.
    const QStringList secondaryNames = registeredNames(VisualFamily::secondary, fixed);
    const QStringList approvalNames = registeredNames(VisualFamily::approval, fixed);
    QStringList names;
    // A name claimed by both families is still listed once. If both then drew it, render() would
    // reject the repeat.
    for (const QString& name : fixed) {
        if (secondaryNames.contains(name) || approvalNames.contains(name))
            names << name;
    }
    // These two families are taken at their word, with no filter and in their own order. A name
    // that repeats an earlier one stays in the list, and render() refuses to start.
    names << familyInventory(VisualFamily::surfaceState) << familyInventory(VisualFamily::coreInterface);
    return names;
}

// Checks the inventory before any drawing and the renderers' answers after it. The returned names
// follow the family order below, which can differ from inventory order because secondary and
// approval names may be interleaved there.
QStringList render(const QString& folder, const std::optional<QString>& fixture) {
    const QStringList names = inventory();
    QStringList selected;
    for (const QString& name : names) {
        if (!fixture || name == *fixture)
            selected << name;
    }
    // An unknown fixture name selects nothing and ends here, as does a registry with no families.
    // Duplicates are looked for in the whole inventory, even when a single fixture was asked for.
    if (selected.isEmpty() || hasDuplicate(names))
        failVisualState(QStringLiteral("Invalid visual fixture selection or inventory."));
    QStringList produced;
    for (const VisualFamily family :
         {VisualFamily::secondary, VisualFamily::approval, VisualFamily::surfaceState, VisualFamily::coreInterface}) {
        // Every registered family receives the same request, so one that does not own the named
        // fixture has to answer with an empty list for the count to come out right.
        if (const DiagnosticSlots::VisualRenderer* renderer = DiagnosticSlots::visualRenderer(family))
            produced << renderer->render(folder, fixture);
    }
    // The count alone is not enough: A, C has the same size as A, B, and only the comparison of
    // the sets tells them apart. Order is not compared.
    if (produced.size() != selected.size() || hasDuplicate(produced) ||
        QSet<QString>(produced.begin(), produced.end()) != QSet<QString>(selected.begin(), selected.end()))
        failVisualState(QStringLiteral("Missing or duplicate visual fixtures."));
    return produced;
}

// Each name must match a PNG in the folder, without its extension. The given order is kept in both
// the fixtures and the captures arrays.
void writeManifest(const QStringList& names, const QString& folder, const QString& filename) {
    if (hasDuplicate(names))
        failVisualState(QStringLiteral("Duplicate visual outputs."));
    QJsonArray captures;
    // The first image that is missing, unreadable or not a PNG throws here, before the manifest is
    // written, so a manifest from an earlier run is left as it was.
    for (const QString& name : names)
        captures.append(captureRecord(name, folder));
    // Read once while the manifest is being built, so these flags describe the system at that
    // moment and not at each capture.
    const SystemAccessibilityFlags& accessibility = SystemAccessibility::shared().flags();
    const QJsonObject manifest{
        {QStringLiteral("fixtures"), QJsonArray::fromStringList(names)},
        {QStringLiteral("captures"), captures},
        {QStringLiteral("sampleDataOnly"), true},
        {QStringLiteral("permissionRequests"), false},
        {QStringLiteral("sourceRevision"), recordedEnvironment("QUILLMOOR_SOURCE_REVISION")},
        {QStringLiteral("baseRevision"), recordedEnvironment("QUILLMOOR_BASE_REVISION")},
        {QStringLiteral("toolchain"), recordedEnvironment("QUILLMOOR_TOOLCHAIN")},
        {QStringLiteral("nativeRendererVariant"), QStringLiteral("Ordinary native release")},
        {QStringLiteral("systemAccessibility"),
         QJsonObject{{QStringLiteral("increaseContrast"), accessibility.highContrast},
                     {QStringLiteral("reduceTransparency"), accessibility.reduceTransparency},
                     {QStringLiteral("reduceMotion"), accessibility.reduceMotion}}},
        {QStringLiteral("os"), QSysInfo::prettyProductName()},
    };
    // QJsonObject keeps its keys sorted.
    const QString path = QDir(folder).filePath(filename);
    if (!PrivateFiles::write(QJsonDocument(manifest).toJson(QJsonDocument::Indented), path))
        failVisualState(QStringLiteral("The manifest %1 could not be written.").arg(QDir::toNativeSeparators(path)));
}

}  // namespace quillmoor::VisualStateDiagnostics
