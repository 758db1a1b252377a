#pragma once

#include <QPointer>
#include <QWidget>

class AlertDialog;
class DesignPropertiesView;
class QFileDialog;
class QHBoxLayout;
class QVBoxLayout;
class VideoDesignView;

// The video design screen: the canvas with the row under it beside a 380 pt settings panel
// column, or one scrolling column (canvas 300 pt high, row, settings panel) when narrow.
// It also shows what the screen's state asks for: the four file dialogs, the save
// prompt, the import error alert and the four removal confirmations; templates are
// reloaded and hosted shows refreshed each time it appears. Main thread.
class VideoDesignScreenView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPropertiesWidth = 380;
    static constexpr int kCompactCanvasHeight = 300;

    explicit VideoDesignScreenView(VideoDesignView& screen, QWidget* parent = nullptr);
    ~VideoDesignScreenView() override;

    VideoDesignView& screen() const { return m_screen; }
    bool isCompact() const { return m_compact; }
    DesignPropertiesView* properties() const;
    QWidget* canvas() const { return m_canvas; }
    QWidget* canvasBar() const { return m_bar; }
    // The dialog on show, if any (tests and screenshots reach it here).
    QFileDialog* fileDialog() const;
    AlertDialog* alert() const;

    // File-type filters of the four dialogs.
    static QStringList imageFilters();
    static QStringList movieFilters();
    static QStringList templateFilters();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Importer { image, item, video, showTemplate };
    enum class Pending { item, overlay, focus, chapter };

    void arrange(bool compact);
    void refreshCanvasBar();
    void openImporter(Importer importer);
    void showNextAlert();
    void showConfirmation(Pending pending);
    void showSavePrompt();
    void showImportError();

    VideoDesignView& m_screen;
    bool m_compact = false;
    bool m_arranged = false;
    QVBoxLayout* m_root = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_canvas;
    QPointer<QWidget> m_bar;
    QHBoxLayout* m_barRow = nullptr;
    QPointer<QWidget> m_barContent;
    QPointer<DesignPropertiesView> m_properties;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<AlertDialog> m_alert;
};
