#pragma once

#include "library/StickerLayer.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class SegmentedControl;
class StickerStudioModel;

// The sheet in which the user describes a sound to generate: its type ("bgm" or
// "se"), the prompt and the length (at most 22 s for "se", 60 s otherwise). "生成"
// closes the sheet and hands the request to the studio's model. Main thread.
class StickerGenerateSheet final : public QDialog
{
    Q_OBJECT
public:
    StickerGenerateSheet(
        StickerStudioModel& model, StickerLayerKind kind, QWidget* parent = nullptr);

    StickerLayerKind kind() const { return m_kind; }
    const QString& provider() const { return m_provider; }
    double durationSec() const { return m_durationSec; }
    static double durationLimit(const QString& provider);

    void setProvider(const QString& provider);
    void setDurationSec(double seconds);
    // Sends the trimmed prompt; a blank one does nothing.
    void generate();

private:
    void refresh();

    StickerStudioModel& m_model;
    StickerLayerKind m_kind;
    QString m_provider = QStringLiteral("bgm");
    double m_durationSec = 8;
    SegmentedControl* m_providerPicker = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QLabel* m_footer = nullptr;
    QSlider* m_duration = nullptr;
    QLabel* m_durationText = nullptr;
    QPushButton* m_generate = nullptr;
};
