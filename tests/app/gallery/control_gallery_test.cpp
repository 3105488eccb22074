#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include "app/views/gallery/control_gallery.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {
namespace {

using ControlGallery::Control;
using ControlGallery::State;

// The colour at a point of a control (logical pixels) in a sheet of any scale.
QColor at(const QImage& sheet, QPoint logical) {
    const qreal dpr = sheet.devicePixelRatio();
    return sheet.pixelColor(int(logical.x() * dpr), int(logical.y() * dpr));
}

// A point inside the control's fill that no label covers.
QPoint fillPoint(Control control, State state) {
    const QRect r = ControlGallery::controlRect(control, state);
    return {r.left() + 4, r.center().y()};
}

TEST(ControlGallery, SheetsHaveTheirSizeAtBothScales) {
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage controls = ControlGallery::renderControls(dpr);
        EXPECT_EQ(controls.width(), int((ControlGallery::kHeaderWidth + 8 * ControlGallery::kCellWidth) * dpr));
        const QImage symbols = ControlGallery::renderSymbols(dpr);
        EXPECT_FALSE(symbols.isNull());
    }
}

TEST(ControlGallery, ChromeFillsMatchTheirStates) {
    const QImage sheet = ControlGallery::renderControls(2);
    const struct {
        Control control;
        State state;
        int grey;  // over the black canvas
    } cases[] = {
        {Control::action, State::rest, 28},           // elevated, white 0.11
        {Control::action, State::hover, 20},          // white at 0.08
        {Control::action, State::focus, 71},          // white at 0.28
        {Control::action, State::prominent, 255},     // the text colour
        {Control::action, State::highContrast, 61},   // white 0.24
        {Control::action, State::disabled, 28},       // keeps the elevated fill
        {Control::icon, State::rest, 0},              // no fill at rest
        {Control::icon, State::pressed, 36},          // white at 0.14
        {Control::text, State::rest, 0},
        {Control::text, State::pressed, 31},          // wash at 0.12
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << int(c.control) << " state " << int(c.state));
        const QColor color = at(sheet, fillPoint(c.control, c.state));
        EXPECT_NEAR(color.red(), c.grey, 2);
        EXPECT_EQ(color.red(), color.blue());
    }
}

TEST(ControlGallery, WritesItsPicturesForPeopleToLookAt) {
    const QStringList files = ControlGallery::write(QStringLiteral(QUILLMOOR_GALLERY_DIR));
    ASSERT_EQ(files.size(), 8);
    for (const QString& file : files)
        EXPECT_GT(QFileInfo(file).size(), 1000) << file.toStdString();
}

}  // namespace
}  // namespace quillmoor
