#pragma once

#include "design_editor/FieldLink.h"
#include "model/QuiltraDocument.h"
#include "model/TelopStyle.h"
#include "ui/AlertDialog.h"

#include <QPointer>
#include <QUndoStack>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ColorRowView;
class LabeledRowView;
class PresetStripView;
class QLabel;
class QPushButton;
class SegmentedControl;
class SliderRowView;
class SwitchRowView;
class TelopAnimationSection;
class ThemeLabel;

// The form that edits one caption style of the open project through root (the
// captions' or the chapter titles'), reading every value from the live project at
// each change and never keeping a copy. Switches and pickers write one undo step
// each, sliders and colours write in place without one. Main thread.
class TelopStyleEditor final : public QWidget
{
    Q_OBJECT
public:
    using DocumentPath = std::function<QString()>;
    // Asks the user for one image file; empty when cancelled.
    using ChooseImageFile = std::function<QString(QWidget* parent)>;

    TelopStyleEditor(QuiltraDocument& document, QUndoStack* undoStack,
        QuiltraDocument::TelopStylePath root, DocumentPath documentPath, bool supportsKaraoke,
        QWidget* parent = nullptr);

    // The system file chooser by default; tests put their own.
    void setChooseImageFile(ChooseImageFile choose) { m_chooseImageFile = std::move(choose); }
    // The band-image import as after a chosen file: the alert shows a failure.
    void importBandImage(const QString& sourcePath);
    const std::optional<QString>& bandImportError() const { return m_bandImportError; }
    AlertDialog* bandImportAlert() const { return m_alert; }

    // Controls by their label, for tests and the caller's layout checks.
    SliderRowView* slider(const QString& title) const;
    SwitchRowView* switchRow(const QString& title) const;
    ColorRowView* colorRow(const QString& title) const;
    SegmentedControl* positionPicker() const { return m_position; }
    SegmentedControl* bandPicker() const { return m_band; }
    PresetStripView* presetStrip() const { return m_presets; }
    TelopAnimationSection* animationSection() const { return m_animation; }
    QPushButton* chooseBandImageButton() const { return m_chooseBand; }
    QPushButton* removeBandImageButton() const { return m_removeBand; }
    QWidget* bandImageRow() const { return m_bandImageRow; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintBandImageRow();
    TelopStyle style() const;
    template <typename T> FieldLink<T> link(T TelopStyle::*field, LinkWrite kind) const;
    SliderRowView* addSlider(const QString& title, double TelopStyle::*field, double lower,
        double upper, std::function<QString(double)> valueText);
    SwitchRowView* addSwitch(const QString& title, bool TelopStyle::*field);
    ColorRowView* addColor(const QString& title, QString TelopStyle::*field);
    QWidget* makeBandImageRow();
    void chooseBandImage();
    void showBandImportError(const QString& message);
    QString documentPath() const;

    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    QuiltraDocument::TelopStylePath m_root;
    DocumentPath m_documentPath;
    ChooseImageFile m_chooseImageFile;
    std::optional<QString> m_bandImportError;
    QPointer<AlertDialog> m_alert;

    PresetStripView* m_presets = nullptr;
    SegmentedControl* m_position = nullptr;
    SegmentedControl* m_band = nullptr;
    QWidget* m_bandGroup = nullptr;
    QWidget* m_bandImageRow = nullptr;
    ThemeLabel* m_bandInUse = nullptr;
    QLabel* m_bandInUseIcon = nullptr;
    QPushButton* m_chooseBand = nullptr;
    QPushButton* m_removeBand = nullptr;
    TelopAnimationSection* m_animation = nullptr;
};
