#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class QProgressBar;
class SegmentedControl;

// Chooses how strongly noise reduction works on each input channel (none, weak,
// medium, strong) and hands the amounts back to its presenter; stores nothing.
// Window-modal sheet; main thread.
class ChannelDenoiseSheet final : public QDialog
{
    Q_OBJECT
public:
    struct Step {
        QString label;
        double value = 0;
    };
    static const QList<Step>& steps();
    // The step value nearest to amount; the earlier step wins a tie; 0 without steps.
    static double nearestStep(double amount, const QList<Step>& table = steps());

    ChannelDenoiseSheet(const QStringList& channelNames, const QList<double>& initial, bool isBusy,
        std::function<void(const QList<double>&)> onApply, QWidget* parent = nullptr);

    const QList<double>& amounts() const { return m_amounts; }
    // The step shown for channel index (an index without an amount shows "なし").
    double amountAt(int index) const;
    // Picks a step for channel index; nothing outside the amounts.
    void setAmount(int index, double value);
    void setAll(double value);
    void apply();

    QPushButton* applyButton() const { return m_apply; }
    SegmentedControl* picker(int index) const { return m_pickers.value(index); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void tintIcons();

    QList<double> m_amounts;
    bool m_isBusy = false;
    std::function<void(const QList<double>&)> m_onApply;
    QList<SegmentedControl*> m_pickers;
    QPushButton* m_allMedium = nullptr;
    QPushButton* m_allNone = nullptr;
    QPushButton* m_apply = nullptr;
    QProgressBar* m_busy = nullptr;
};
