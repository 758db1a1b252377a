#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;
class StickerStudioModel;

// The foot of the studio: the status line, the generate button ("ベースを生成" until
// a base exists, then "SEを生成") and the record button. Main thread.
class StickerAddLayerPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit StickerAddLayerPanel(StickerStudioModel& model, QWidget* parent = nullptr);

Q_SIGNALS:
    void generateRequested();
    void recordRequested();

private:
    void refresh();
    void styleButton(QPushButton* button, const QColor& foreground, const QColor& background);

    StickerStudioModel& m_model;
    QLabel* m_status = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_record = nullptr;
    QVariantAnimation* m_spinner = nullptr;
};
