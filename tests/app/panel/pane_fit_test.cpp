#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "app/panel/pane_fit.h"

using namespace quillmoor;

namespace {

class MeasuredFit final : public PaneFit {
public:
    using PaneFit::PaneFit;
    double natural = 151.2;

protected:
    std::optional<double> naturalHeight(int) const override {
        if (!pane())
            return std::nullopt;
        return natural;
    }
};

}  // namespace

TEST(PaneFitTest, ReportsTheRoundedHeightOnceAndNeverInsideTheMeasurement) {
    QList<double> reports;
    MeasuredFit fit([&](double height) { reports.append(height); });
    fit.resize(768, 300);
    fit.setPane(new QWidget);
    fit.measure();
    EXPECT_TRUE(reports.isEmpty()) << "reported inside the layout pass";
    QCoreApplication::processEvents();
    fit.measure();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, QList<double>{152});
    fit.natural = 180;
    fit.measure();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (QList<double>{152, 180}));
}

TEST(PaneFitTest, NothingIsReportedWithoutAPaneOrAWidth) {
    QList<double> reports;
    MeasuredFit empty([&](double height) { reports.append(height); });
    empty.resize(768, 300);
    empty.measure();
    MeasuredFit narrow([&](double height) { reports.append(height); });
    narrow.resize(0, 300);
    narrow.setPane(new QWidget);
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());
}
