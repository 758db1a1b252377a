#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class VideoDesignView;
struct ShowTemplate;

// The rows of the template tab's card: save and import, the local templates with
// apply and delete, and sharing through a hosted show (picker, publish, fetch,
// status). Reads and writes the design screen's state. Main thread.
class DesignTemplatesPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit DesignTemplatesPanel(VideoDesignView& screen, QWidget* parent = nullptr);

    QPushButton* saveButton() const { return m_save; }
    QPushButton* importButton() const { return m_import; }
    QComboBox* showPicker() const { return m_picker; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* fetchButton() const { return m_fetch; }
    QLabel* cloudStatusLabel() const { return m_status; }

private:
    QWidget* templateRow(const ShowTemplate& showTemplate);
    void refreshTemplates();
    void refreshCloud();
    void refreshCloudControls();

    VideoDesignView& m_screen;
    QVBoxLayout* m_list = nullptr;
    QVBoxLayout* m_cloud = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_import = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_fetch = nullptr;
    QLabel* m_status = nullptr;
};
