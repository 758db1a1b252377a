#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Asks for the name of a new mixer memory: "保存" accepts, "キャンセル" rejects.
// Window-modal over the editor window. Main thread.
class MemorySaveDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit MemorySaveDialog(QWidget* parent = nullptr);

    QString name() const;
    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_name = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
