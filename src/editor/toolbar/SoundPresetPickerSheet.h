#pragma once

#include "library/SoundPreset.h"

#include <QDialog>
#include <QList>

#include <functional>

class QToolButton;
class QPushButton;
class SoundPreviewPlayer;

// Lists the sound presets with a preview button and an insert button each. Every way
// out silences the preview; inserting hands the preset back and closes. Window-modal
// sheet; main thread.
class SoundPresetPickerSheet final : public QDialog
{
    Q_OBJECT
public:
    SoundPresetPickerSheet(const QList<SoundPreset>& presets,
        std::function<void(const SoundPreset&)> onInsert, SoundPreviewPlayer* preview,
        QWidget* parent = nullptr);

    SoundPreviewPlayer& preview() const { return *m_preview; }
    QToolButton* previewButton(int row) const { return m_previewButtons.value(row); }
    QPushButton* insertButton(int row) const { return m_insertButtons.value(row); }

protected:
    void done(int result) override;

private:
    void refresh();

    QList<SoundPreset> m_presets;
    std::function<void(const SoundPreset&)> m_onInsert;
    SoundPreviewPlayer* m_preview = nullptr;
    QList<QToolButton*> m_previewButtons;
    QList<QPushButton*> m_insertButtons;
};
