#include "app/platform/machine_model.h"

#include <array>

#include <QtCore/QFile>

namespace quillmoor::MachineModel {

namespace {

// DMI fields are short; anything longer is cut rather than carried into the report.
constexpr qsizetype kFieldLimit = 128;

std::optional<QByteArray> readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kFieldLimit * 4);
}

// Values firmware leaves in fields its maker never filled in.
bool isPlaceholder(const QString& value) {
    static constexpr std::array<QLatin1StringView, 12> placeholders{
        QLatin1StringView("to be filled by o.e.m."), QLatin1StringView("default string"),
        QLatin1StringView("system product name"),   QLatin1StringView("system version"),
        QLatin1StringView("system manufacturer"),   QLatin1StringView("not specified"),
        QLatin1StringView("not applicable"),        QLatin1StringView("none"),
        QLatin1StringView("n/a"),                   QLatin1StringView("0123456789"),
        QLatin1StringView("x.x"),                   QLatin1StringView("type1productconfigid"),
    };
    for (const QLatin1StringView placeholder : placeholders) {
        if (value.compare(placeholder, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// One line of plain text: control characters become spaces, runs of white space one.
QString field(const FileReader& readFile, const char* name) {
    const auto bytes = readFile(kDmiFolder + u'/' + QLatin1StringView(name));
    if (!bytes)
        return {};
    QString text = QString::fromUtf8(*bytes);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    text = text.simplified().left(kFieldLimit).trimmed();
    return isPlaceholder(text) ? QString() : text;
}

}  // namespace

QString read(const FileReader& readFile) {
    const FileReader reader = readFile ? readFile : FileReader(readSmallFile);
    const QString vendor = field(reader, "sys_vendor");
    const QString product = field(reader, "product_name");
    const QString version = field(reader, "product_version");

    QString model = product;
    if (!vendor.isEmpty() && !product.startsWith(vendor, Qt::CaseInsensitive))
        model = product.isEmpty() ? vendor : vendor + u' ' + product;
    if (!version.isEmpty() && !model.contains(version, Qt::CaseInsensitive))
        model = model.isEmpty() ? version : model + QStringLiteral(" (") + version + u')';
    return model.isEmpty() ? QStringLiteral("unknown") : model;
}

}  // namespace quillmoor::MachineModel
