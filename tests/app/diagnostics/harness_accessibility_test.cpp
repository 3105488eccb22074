/*
 * Tests the walk that turns a widget tree into a flat list of accessibility elements, and the JSON
 * observation made of each element. Small trees built by `chain` and `flat` probe the limits on
 * depth and count, and a widget with its own accessible interface offers the same child twice. The
 * remaining tests read names and observations, both from real buttons and from a plain QObject
 * that has no accessible interface. Elements refer to live objects, so each tree has to outlast
 * the list made from it.
 */
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtGui/QAccessibleObject>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"

namespace harness_accessibility_test {
namespace {

using namespace quillmoor;
using quillmoor::testing::failureOf;

namespace {

// The same sentence is expected for a tree that is too deep and for one that is too large.
const QString kBoundsSentence = QStringLiteral("Native accessibility traversal exceeded its diagnostic bounds.");

// A widget whose accessible interface lists its one child twice, as a tree that reaches
// one element by two ways does.
class HarnessRepeatingParent : public QWidget {
    Q_OBJECT
public:
    // The button gets this widget as its parent, which deletes it; the member is a plain pointer
    // for the tests to compare with.
    HarnessRepeatingParent() : child(new QPushButton(QStringLiteral("Twice"), this)) {}
    QPushButton* child;
};

class HarnessRepeatingInterface : public QAccessibleObject {
public:
    explicit HarnessRepeatingInterface(HarnessRepeatingParent* parent) : QAccessibleObject(parent) {}
    QAccessibleInterface* parent() const override { return nullptr; }
    // Indexes 0 and 1 both lead to the one button, in agreement with `childCount`; any other index
    // gives null.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index > 1)
            return nullptr;
        return QAccessible::queryAccessibleInterface(static_cast<HarnessRepeatingParent*>(object())->child);
    }
    int childCount() const override { return 2; }
    // Both listings are the same object, so the first position answers for either.
    int indexOfChild(const QAccessibleInterface*) const override { return 0; }
    QString text(QAccessible::Text) const override { return QStringLiteral("Repeating"); }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* harnessRepeatingFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("HarnessRepeatingParent"))
        return new HarnessRepeatingInterface(static_cast<HarnessRepeatingParent*>(object));
    // Null tells Qt that this factory does not handle the class, and Qt goes on to its other
    // factories.
    return nullptr;
}

// A root with `levels` levels of single children below and including it.
std::unique_ptr<QWidget> chain(int levels) {
    auto root = std::make_unique<QWidget>();
    QWidget* parent = root.get();
    // Counting starts at 1 because the root is itself a level: `chain(24)` creates 23 descendants,
    // the deepest at depth 23.
    for (int level = 1; level < levels; ++level)
        parent = new QWidget(parent);
    return root;
}

// A root with `children` children, `children` + 1 elements in all.
std::unique_ptr<QWidget> flat(int children) {
    auto root = std::make_unique<QWidget>();
    // The root owns the new widgets through Qt's parent relation, so the returned pointer frees
    // the whole tree.
    for (int index = 0; index < children; ++index)
        new QWidget(root.get());
    return root;
}

TEST(HarnessAccessibility, BoundsAreStrictInDepthAndCount) {
    struct Case {
        std::unique_ptr<QWidget> root;
        int expected;  // elements, or -1 for the bounds failure
    };
    // Filled with `push_back` because a Case holds a `unique_ptr` and cannot be copied out of an
    // initializer list.
    std::vector<Case> cases;
    cases.push_back({chain(1), 1});
    cases.push_back({chain(24), 24});
    cases.push_back({chain(25), -1});
    cases.push_back({flat(511), 512});
    cases.push_back({flat(512), -1});
    // The limits are 24 levels and 512 elements, and both may be reached but not passed. Depths 0
    // to 23 are accepted and depth 24 fails; a root with 511 children makes 512 elements and is
    // accepted, one more child fails.
    for (const Case& c : cases) {
        if (c.expected < 0) {
            EXPECT_EQ(failureOf([&] { DiagnosticAccessibility::elements(c.root.get(), 24, 512); }), kBoundsSentence);
            continue;
        }
        const auto elements = DiagnosticAccessibility::elements(c.root.get(), 24, 512);
        ASSERT_EQ(elements.size(), c.expected);
        // Depth first, the root first.
        EXPECT_EQ(elements.first().object(), c.root.get());
        EXPECT_EQ(elements.first().depth(), 0);
        // The last element is the deepest of the chain at 23, the root itself at 0 when it is
        // alone, or one of the direct children at 1.
        EXPECT_EQ(elements.last().depth(), c.expected == 24 ? 23 : (c.expected == 1 ? 0 : 1));
    }
}

TEST(HarnessAccessibility, AnElementListedTwiceIsVisitedOnce) {
    QAccessible::installFactory(harnessRepeatingFactory);
    HarnessRepeatingParent parent;
    const auto elements = DiagnosticAccessibility::elements(&parent, 24, 512);
    // The factory is global to the process, so it is removed before the first ASSERT, which could
    // leave the test early and keep it installed for later tests.
    QAccessible::removeFactory(harnessRepeatingFactory);
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements.at(1).object(), parent.child);
    EXPECT_EQ(elements.at(1).depth(), 1);
    EXPECT_EQ(elements.at(1).name(), QStringLiteral("Twice"));
}

TEST(HarnessAccessibility, ARootWithoutAnInterfaceFailsBeforeAnythingIsWalked) {
    // A bare QObject is neither a widget nor otherwise known to Qt's accessibility, so no
    // interface is found for it.
    QObject plain;
    EXPECT_EQ(failureOf([&] { DiagnosticAccessibility::elements(&plain, 24, 512); }),
              QStringLiteral("Native accessibility root has no children selector."));
}

TEST(HarnessAccessibility, ObservationsDescribeWhatAssistiveTechnologyGets) {
    QWidget window;
    // The order of creation fixes the indexes used below: 0 is the window, 1 is Send and 2 is Off.
    auto* send = new QPushButton(QStringLiteral("Send"), &window);
    send->setGeometry(10, 20, 80, 30);
    auto* off = new QPushButton(QStringLiteral("Off"), &window);
    off->setEnabled(false);
    // Hidden views have no frame on screen.
    window.show();
    const auto elements = DiagnosticAccessibility::elements(&window, 24, 512);
    ASSERT_EQ(elements.size(), 3);

    const QJsonObject button = elements.at(1).observation();
    // The number of keys is fixed: an object without an interface has the same 19, so a reader
    // need not test whether a key is there.
    EXPECT_EQ(button.size(), 19);
    EXPECT_EQ(button.value(QStringLiteral("class")).toString(), QStringLiteral("QPushButton"));
    EXPECT_EQ(button.value(QStringLiteral("role")).toString(), QStringLiteral("Button"));
    EXPECT_EQ(button.value(QStringLiteral("title")).toString(), QStringLiteral("Send"));
    EXPECT_EQ(button.value(QStringLiteral("label")).toString(), QStringLiteral("Send"));
    EXPECT_TRUE(button.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(button.value(QStringLiteral("pressSelectorAvailable")).toBool());
    EXPECT_EQ(button.value(QStringLiteral("depth")).toInt(), 1);
    // The position depends on where the window is placed and may be negative, so only its form is
    // checked. The size must be the 80 by 30 set above.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{\\{-?\\d+, -?\\d+\\}, \\{80, 30\\}\\}$"))
                    .match(button.value(QStringLiteral("frame")).toString())
                    .hasMatch())
        << button.value(QStringLiteral("frame")).toString().toStdString();
    EXPECT_FALSE(elements.at(2).observation().value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(elements.at(0).observation().value(QStringLiteral("rawChildCount")).toInt(), 2);
    // The window is a plain widget and offers no press action, unlike the buttons in it.
    EXPECT_FALSE(elements.at(0).observation().value(QStringLiteral("pressSelectorAvailable")).toBool());
    EXPECT_EQ(elements.at(1).name(), QStringLiteral("Send"));
    EXPECT_EQ(elements.at(0).name(), QString());
}

TEST(HarnessAccessibility, AnObjectWithoutAnInterfaceObservesAsEmpty) {
    QObject plain;
    const QJsonObject observed = DiagnosticAccessibility(&plain, 3).observation();
    EXPECT_EQ(observed.size(), 19);
    EXPECT_EQ(observed.value(QStringLiteral("depth")).toInt(), 3);
    // The class is still known, since it comes from the meta object and needs no accessible
    // interface.
    EXPECT_EQ(observed.value(QStringLiteral("class")).toString(), QStringLiteral("QObject"));
    for (const char* key : {"role", "title", "label", "help", "value"})
        EXPECT_EQ(observed.value(QLatin1String(key)).toString(), QString()) << key;
    EXPECT_EQ(observed.value(QStringLiteral("frame")).toString(), QStringLiteral("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(observed.value(QStringLiteral("rawChildCount")).toInt(), 0);
    // Keys are chosen by their suffix, so any further `SelectorAvailable` key is checked here
    // without a change to the test.
    for (auto it = observed.begin(); it != observed.end(); ++it) {
        if (it.key().endsWith(QStringLiteral("SelectorAvailable")) || it.key() == QStringLiteral("enabled") ||
            it.key() == QStringLiteral("selected") || it.key() == QStringLiteral("focused")) {
            EXPECT_FALSE(it.value().toBool()) << it.key().toStdString();
        }
    }
    EXPECT_EQ(DiagnosticAccessibility(&plain, 0).name(), QString());
}

}  // namespace

}  // namespace
}  // namespace harness_accessibility_test

#include "harness_accessibility_test.moc"
