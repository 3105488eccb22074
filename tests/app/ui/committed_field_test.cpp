#include <functional>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/committed_field.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// A settings window in small: a page with a guarded field and the next field, and a
// second page the window can change to.
struct CommittedFieldWindow {
    QWidget window;
    QStackedWidget* pages = new QStackedWidget(&window);
    QSpinBox* box = new QSpinBox;
    QLineEdit* next = new QLineEdit;
    int stored = 30;
    int commits = 0;

    CommittedFieldWindow() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(box);
        column->addWidget(next);
        pages->addWidget(page);
        pages->addWidget(new QLineEdit);
        (new QVBoxLayout(&window))->addWidget(pages);
        box->setRange(5, 100);
        box->setSingleStep(5);
        box->setValue(stored);
        CommittedField::guard(box, [this] { return stored; });
        QObject::connect(box, &QSpinBox::valueChanged, box, [this](int value) {
            stored = value;
            ++commits;
        });
    }

    // The window shown and active, the field focused with all its text typed over.
    void typeHalf(const QString& text) {
        pages->setCurrentIndex(0);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60'000));
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        ASSERT_EQ(box->text(), text);
    }
};

// A half-typed value ("50" on its way, at "5") is never applied by leaving the field,
// whatever way the user leaves: the field shows the stored value again.
TEST(CommittedField, EveryWayOfLeavingPutsTheStoredValueBack) {
    CommittedFieldWindow fixture;
    QWidget elsewhere;
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"tab", [&] { QTest::keyClick(fixture.box, Qt::Key_Tab); }},
        {"another window", [&] {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60'000));
         }},
        {"a page change", [&] { fixture.pages->setCurrentIndex(1); }},
        {"escape", [&] { QTest::keyClick(fixture.box, Qt::Key_Escape); }},
        {"closing the window", [&] { fixture.window.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        fixture.typeHalf(u"5"_s);
        way.leave();
        QApplication::processEvents();
        EXPECT_EQ(fixture.commits, 0);
        EXPECT_EQ(fixture.stored, 30);
        EXPECT_EQ(fixture.box->value(), 30);
        EXPECT_EQ(fixture.box->text(), u"30"_s);
    }
}

// Return commits what was typed, and so do the stepper's arrows (the typed value, then
// the step).
TEST(CommittedField, ReturnAndTheStepperCommit) {
    CommittedFieldWindow fixture;
    fixture.typeHalf(u"50"_s);
    EXPECT_EQ(fixture.commits, 0);
    QTest::keyClick(fixture.box, Qt::Key_Return);
    EXPECT_EQ(fixture.stored, 50);
    EXPECT_EQ(fixture.commits, 1);

    fixture.typeHalf(u"10"_s);
    QTest::keyClick(fixture.box, Qt::Key_Up);
    EXPECT_EQ(fixture.stored, 15);

    EXPECT_TRUE(CommittedField::guarded(fixture.box));
}

}  // namespace
