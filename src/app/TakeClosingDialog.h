#pragma once

#include <QDialog>

#include <functional>

// What a window closing after a take shows while it waits: the take being saved, or,
// once it is in the project, its transcription (with a way to close without waiting
// for it). It cannot be dismissed otherwise; the window closes it. Main thread.
class TakeClosingDialog final : public QDialog
{
    Q_OBJECT
public:
    // The take's files are being brought into the project.
    explicit TakeClosingDialog(QWidget* parent);
    // The take is in the project; its blocks are being made. closeNow: the user chose
    // not to wait.
    TakeClosingDialog(std::function<void()> closeNow, QWidget* parent);

    bool isTranscribing() const { return static_cast<bool>(m_closeNow); }

protected:
    void reject() override;

private:
    std::function<void()> m_closeNow;
};
