#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QSlider;
class QUndoStack;
class QuiltraDocument;
class ThemeLabel;
class ToggleSwitch;

// Removes filler words and tightens long pauses of the open project in one undoable
// step, showing what each edit would change. Its switches and pause length start
// afresh each time it opens; nothing is stored. Window-modal sheet; main thread.
class EditShortcutsSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSide = 460;
    // The slider counts tenths of a second.
    static constexpr int kMinTenths = 2;
    static constexpr int kMaxTenths = 20;

    // document outlives the sheet; undoStack may be null (the edit then has no step).
    EditShortcutsSheet(QuiltraDocument& document, QUndoStack* undoStack, QWidget* parent = nullptr);

    bool removeFillers() const;
    bool trimSilence() const;
    double maxSilence() const;
    qsizetype longSilenceCount() const;
    bool hasWordTimings() const;

    // "適用": one update of the project, then the sheet closes.
    void apply();

    ToggleSwitch* fillerSwitch() const { return m_fillerSwitch; }
    ToggleSwitch* silenceSwitch() const { return m_silenceSwitch; }
    QSlider* slider() const { return m_slider; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString fillerCaption() const;
    QString silenceCaption() const;
    QString valueText() const;
    bool showsSilenceControls() const;

private:
    void refresh();

    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    ToggleSwitch* m_fillerSwitch = nullptr;
    ThemeLabel* m_fillerCaption = nullptr;
    ToggleSwitch* m_silenceSwitch = nullptr;
    QWidget* m_silenceControls = nullptr;
    ThemeLabel* m_value = nullptr;
    QSlider* m_slider = nullptr;
    ThemeLabel* m_silenceCaption = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};
