#include <gtest/gtest.h>

#include <QtCore/QHash>

#include "app/platform/machine_model.h"

namespace quillmoor {
namespace {

// The DMI folder as a table of file contents; a missing entry cannot be read.
MachineModel::FileReader dmi(const QHash<QByteArray, QByteArray>& files) {
    return [files](const QString& path) -> std::optional<QByteArray> {
        const QString prefix = MachineModel::kDmiFolder + u'/';
        const QByteArray name = path.mid(prefix.size()).toUtf8();
        if (!path.startsWith(prefix) || !files.contains(name))
            return std::nullopt;
        return files.value(name);
    };
}

TEST(MachineModel, NamesTheMachineFromTheFirmwareTable) {
    const struct {
        const char* what;
        QHash<QByteArray, QByteArray> files;
        const char* model;
    } cases[] = {
        {"maker, type and name", {{"sys_vendor", "LENOVO\n"}, {"product_name", "20XW0055GE\n"},
                                  {"product_version", "ThinkPad X1 Carbon Gen 9\n"}},
         "LENOVO 20XW0055GE (ThinkPad X1 Carbon Gen 9)"},
        {"no version", {{"sys_vendor", "Dell Inc.\n"}, {"product_name", "XPS 13 9310\n"}, {"product_version", "\n"}},
         "Dell Inc. XPS 13 9310"},
        {"maker already in the name", {{"sys_vendor", "HP\n"}, {"product_name", "HP EliteBook 840 G8 Notebook PC\n"}},
         "HP EliteBook 840 G8 Notebook PC"},
        {"placeholders", {{"sys_vendor", "System manufacturer\n"}, {"product_name", "To Be Filled By O.E.M.\n"},
                          {"product_version", "Default string\n"}},
         "unknown"},
        {"placeholder name, real maker", {{"sys_vendor", "ASUS\n"}, {"product_name", "System Product Name\n"}},
         "ASUS"},
        {"no DMI table (a container, an ARM board)", {}, "unknown"},
        {"control characters and runs of spaces", {{"sys_vendor", "QEMU\n"},
                                                   {"product_name", "Standard  PC\t(Q35)\x1b[31m\n"}},
         "QEMU Standard PC (Q35) [31m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineModel::read(dmi(c.files)).toStdString(), c.model) << c.what;
}

TEST(MachineModel, AnOverlongFieldIsCut) {
    const QString model = MachineModel::read(dmi({{"product_name", QByteArray(1000, 'A')}}));
    EXPECT_EQ(model, QString(128, u'A'));
}

TEST(MachineModel, TheRealTableGivesOneLine) {
    const QString model = MachineModel::read();
    EXPECT_FALSE(model.isEmpty());
    EXPECT_FALSE(model.contains(u'\n'));
}

}  // namespace
}  // namespace quillmoor
