#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class ThemeLabel;

// What a window closing after a take shows while it waits: first the take being
// saved, then its transcription (with a way to close without waiting for it). It
// cannot be dismissed otherwise; the window closes it. Main thread.
class TakeClosingDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit TakeClosingDialog(QWidget* parent = nullptr);

    // The take's files are being brought into the project.
    void showSaving();
    // The take is in the project; its blocks are being made. closeNow: the user chose
    // not to wait.
    void showTranscribing(std::function<void()> closeNow);
    bool isTranscribing() const;

protected:
    void reject() override;

private:
    ThemeLabel* m_heading = nullptr;
    ThemeLabel* m_message = nullptr;
    QPushButton* m_closeNow = nullptr;
    std::function<void()> m_onCloseNow;
};
