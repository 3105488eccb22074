#pragma once

// The "This computer" switch of the Machines settings, with one line under it: why this
// machine's collector is not delivering, else what the source reads. The switch only
// reports the new value; starting or stopping the collector is the owner's business.

#include <optional>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;
class QuillmoorSwitch;

struct ThisMacRowInput {
    std::optional<QString> localProblem;
    bool sessionsFound = false;

    // What the store's live sources say now.
    static ThisMacRowInput read(const QuillmoorStore& store);
    bool operator==(const ThisMacRowInput&) const = default;
};

class ThisMacSourceRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 5;

    explicit ThisMacSourceRow(bool isOn = false, QWidget* parent = nullptr);

    // The row of the settings window: it follows the store's live sources and privacy
    // curtain, and turning the switch stores the choice and restarts the store. The
    // store must outlive the row.
    static ThisMacSourceRow* forStore(QuillmoorStore& store, QWidget* parent = nullptr);

    void setInput(const ThisMacRowInput& input);
    const ThisMacRowInput& input() const { return m_input; }
    bool isOn() const;
    // Sets the switch without reporting it.
    void setOn(bool on);

    // The explanation under the switch when there is no problem.
    static QString detail(bool sessionsFound);

    QuillmoorSwitch* toggle() const { return m_switch; }
    // The line under the switch as shown now: a label (with a symbol for a problem) or
    // a curtain bar.
    QWidget* line() const { return m_line; }

Q_SIGNALS:
    // The user turned the switch.
    void toggled(bool on);

private:
    void refresh();

    ThisMacRowInput m_input;
    QVBoxLayout* m_layout;
    QuillmoorSwitch* m_switch;
    QWidget* m_line = nullptr;
};

}  // namespace quillmoor
