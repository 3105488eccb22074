#pragma once

// The teleprompter module's pane: the script editor while stopped (pace, size, Start
// with Ctrl+Return, the camera mirror's button), the stage while a take runs.

#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace quillmoor {

class MirrorCard;
class ModuleCenter;
class PaneHeader;
class PrompterStage;
class QuillmoorButton;
class Teleprompter;

class PrompterEditor : public QWidget {
    Q_OBJECT

public:
    explicit PrompterEditor(ModuleCenter& modules, QWidget* parent = nullptr);

    // "280 words · about 2 min at 140 wpm", or the invitation for an empty script.
    static QString status(const Teleprompter& prompter);
    // Moves the text size by `step` sizes from the nearest of the four.
    void setSize(int step);
    void changePace(double by);
    // Start, as the button and Ctrl+Return do; nothing without a word.
    void start();

    PaneHeader* header() const { return m_header; }
    QPlainTextEdit* script() const { return m_script; }
    QuillmoorButton* startButton() const { return m_start; }
    QuillmoorButton* mirrorButton() const { return m_mirror; }
    QLabel* paceValue() const { return m_paceValue; }
    QLabel* sizeValue() const { return m_sizeValue; }
    QLabel* captureLine() const { return m_capture; }
    // The camera mirror's card, in the script's place while the mirror is not off.
    MirrorCard* mirrorCard() const { return m_mirrorCard; }

private:
    QWidget* stepper(const QString& label, QLabel*& value, std::function<void()> down, std::function<void()> up);
    void follow();
    void toggleMirror();

    ModuleCenter& m_modules;
    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_mirror = nullptr;
    QuillmoorButton* m_start = nullptr;
    QPlainTextEdit* m_script = nullptr;
    MirrorCard* m_mirrorCard = nullptr;
    QLabel* m_paceValue = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLabel* m_capture = nullptr;
    bool m_writing = false;
};

class PrompterPane : public QWidget {
    Q_OBJECT

public:
    explicit PrompterPane(ModuleCenter& modules, QWidget* parent = nullptr);

    // The editor while stopped, else none.
    PrompterEditor* editor() const { return m_editor; }
    // The stage while a take runs, else none.
    PrompterStage* stage() const { return m_stage; }

private:
    void follow();
    void retire(QWidget* view);

    ModuleCenter& m_modules;
    QStackedLayout* m_stack = nullptr;
    PrompterEditor* m_editor = nullptr;
    PrompterStage* m_stage = nullptr;
    bool m_building = false;
};

}  // namespace quillmoor
