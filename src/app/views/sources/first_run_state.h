#pragma once

// What the inbox shows before any session was found while the demo is offered: sessions
// appear by themselves, the sample-data demo is one click away, and an SSH machine can
// be added in the settings.

#include <QtWidgets/QWidget>

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

class FirstRunState : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;

    // The buttons only signal. `watching`: this computer's sessions are read, so a new
    // one appears by itself; otherwise the text says where to turn that on.
    explicit FirstRunState(QWidget* parent = nullptr, bool watching = true);
    // The buttons act on `store` (showDemo, addMachine); it must outlive the view.
    explicit FirstRunState(QuillmoorStore& store, QWidget* parent = nullptr);

    static QString invitation(bool watching);

    // Turns the demo on first, then restarts the store, which feeds itself the sample.
    static void showDemo(QuillmoorStore& store);
    // Asks for the Machines page, then opens the settings when the app can.
    static void addMachine(QuillmoorStore& store);

    QuillmoorButton* demoButton() const { return m_demo; }
    QuillmoorButton* addMachineButton() const { return m_addMachine; }

Q_SIGNALS:
    void demoRequested();
    void addMachineRequested();

private:
    QuillmoorButton* m_demo;
    QuillmoorButton* m_addMachine;
};

}  // namespace quillmoor
