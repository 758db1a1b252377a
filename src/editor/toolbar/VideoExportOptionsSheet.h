#pragma once

#include "model/VideoExportOptions.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class SegmentedControl;
class ToggleSwitch;
class TransportBar;

// The sheet before a video export: the project's seven export options, each change one
// undoable project edit through the bar, and the estimated file size for the edited
// show's length fixed when the sheet opens. "書き出す" closes it and starts the export.
// Main thread.
class VideoExportOptionsSheet final : public QDialog
{
    Q_OBJECT
public:
    VideoExportOptionsSheet(TransportBar& bar, double estimatedDuration, QWidget* parent = nullptr);

    // "約 2.25 GB" / "約 77 MB": decimal megabytes, gigabytes from 1024 of them.
    static QString estimateText(const VideoExportOptions& options, double durationSeconds);

    SegmentedControl* picker(int index) const { return m_pickers.value(index); }
    ToggleSwitch* captionsSwitch() const { return m_captions; }
    QLabel* estimateLabel() const { return m_estimate; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Colours and symbols of the current theme.
    void restyle();
    void refresh();
    void change(const std::function<void(VideoExportOptions&)>& edit);

    TransportBar& m_bar;
    double m_estimatedDuration = 0;
    QList<SegmentedControl*> m_pickers; // aspect, layout, resolution, quality, audio, codec
    QList<QLabel*> m_titles; // the pickers' titles
    ToggleSwitch* m_captions = nullptr;
    QLabel* m_headerIcon = nullptr;
    QWidget* m_estimateBox = nullptr;
    QLabel* m_driveIcon = nullptr;
    QLabel* m_estimateTitle = nullptr;
    QLabel* m_estimate = nullptr;
    QPushButton* m_start = nullptr;
};
