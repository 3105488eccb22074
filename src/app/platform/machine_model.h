#pragma once

// The machine's model for the problem report, as the firmware names it. Linux has no
// model identifier of its own; the DMI table the kernel exposes under /sys/class/dmi/id
// gives the maker, the product and its version.

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::MachineModel {

// Reads a small file; none when it cannot be read.
using FileReader = std::function<std::optional<QByteArray>(const QString& path)>;

inline constexpr QLatin1StringView kDmiFolder("/sys/class/dmi/id");

// "<maker> <product> (<version>)" from sys_vendor, product_name and product_version of
// the DMI folder, read with `readFile` (the real files when empty). Fields that are
// missing, blank or firmware placeholders ("To Be Filled By O.E.M.") are left out, as is
// a maker the product name already starts with; "unknown" when nothing is left.
QString read(const FileReader& readFile = {});

}  // namespace quillmoor::MachineModel
