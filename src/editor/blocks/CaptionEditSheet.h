#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;

// Edits one block's text, which is also its caption: "保存" hands the trimmed text
// to onSave once and closes; "キャンセル" only closes. Window-modal. Main thread.
class CaptionEditSheet final : public QDialog
{
    Q_OBJECT
public:
    CaptionEditSheet(const QString& initialText, std::function<void(const QString&)> onSave,
        QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    void save();

private:
    QPlainTextEdit* m_editor = nullptr;
    std::function<void(const QString&)> m_onSave;
};
