/*
 * The dialog shows one row per channel name, each with a segmented picker, and keeps the chosen
 * strengths in m_amounts. The pickers are only a view: a click goes through setAmount or setAll,
 * which change m_amounts and then call refresh to bring the pickers and the apply button back in
 * line. Applying passes m_amounts to the callback and closes the dialog, while cancelling closes
 * it without calling back.
 */
#include "audio/ChannelDenoiseSheet.h"

#include "ui/PhraseLabel.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// The order here is the order of the picker's segments, so a segment index is also an index into
// this table.
const QList<ChannelDenoiseSheet::Step>& ChannelDenoiseSheet::steps()
{
    static const QList<Step> table { { QStringLiteral("なし"), 0.0 },
        { QStringLiteral("弱"), 0.35 }, { QStringLiteral("中"), 0.55 },
        { QStringLiteral("強"), 0.8 } };
    return table;
}

double ChannelDenoiseSheet::nearestStep(double amount, const QList<Step>& table)
{
    if (table.isEmpty())
        return 0;
    const Step* best = &table.first();
    // For 0.5 the distances are 0.5, 0.15, 0.05 and 0.3, so the result is 0.55. Returning the
    // table's own value lets refresh compare with ==.
    for (const Step& s : table)
        if (std::abs(s.value - amount) < std::abs(best->value - amount))
            best = &s;
    return best->value;
}

ChannelDenoiseSheet::ChannelDenoiseSheet(const QStringList& channelNames,
    const QList<double>& initial, bool isBusy, std::function<void(const QList<double>&)> onApply,
    QWidget* parent)
    : QDialog(parent)
    , m_amounts(initial)
    , m_isBusy(isBusy)
    , m_onApply(std::move(onApply))
{
    setWindowTitle(QStringLiteral("チャンネル別ノイズ除去"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new PhraseLabel(QStringLiteral(
        "チャンネルごとにノイズ除去の強さを選べます。ノイズを拾いやすいマイクだけ強く、"
        "きれいなチャンネルは「なし」にできます。"));
    intro->setWordWrap(true);
    QFont small = intro->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    intro->setFont(small);
    intro->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(intro);

    auto* channels = new QGroupBox(QStringLiteral("チャンネル"));
    auto* rows = new QVBoxLayout(channels);
    QStringList labels;
    for (const Step& s : steps())
        labels << s.label;
    for (int i = 0; i < channelNames.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(channelNames[i]);
        // Keeps a channel name that contains markup from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        QFont medium = name->font();
        medium.setWeight(QFont::Medium);
        name->setFont(medium);
        // A long name ends in an ellipsis, as on the mixer's strips, instead of
        // widening the sheet past the screen.
        name->setText(QFontMetrics(medium).elidedText(channelNames[i], Qt::ElideRight, 320));
        row->addWidget(name);
        row->addStretch();
        auto* picker = new SegmentedControl(labels);
        picker->setFixedWidth(220);
        // The row number is captured by value and must match the position in both m_amounts and
        // m_pickers. A row without an amount cannot be changed: setAmount skips the write and its
        // refresh puts the picker back on the first step.
        connect(picker, &SegmentedControl::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0 && index < steps().size())
                setAmount(i, steps()[index].value);
        });
        row->addWidget(picker);
        rows->addLayout(row);
        m_pickers.append(picker);
    }
    layout->addWidget(channels);

    m_allMedium = new QPushButton(QStringLiteral("全部「中」にする"));
    m_allNone = new QPushButton(QStringLiteral("全部「なし」にする"));
    // Needs both buttons to exist, since tintIcons uses them without a check.
    tintIcons();
    connect(m_allMedium, &QPushButton::clicked, this, [this] { setAll(0.55); });
    connect(m_allNone, &QPushButton::clicked, this, [this] { setAll(0); });
    layout->addWidget(m_allMedium);
    layout->addWidget(m_allNone);

    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(QStringLiteral("適用"), QDialogButtonBox::AcceptRole);
    // The bar is a child of the apply button and sits in no layout, so refresh has to size it. A
    // range of 0 to 0 makes Qt show an indeterminate animation, and the button's text is cleared
    // to make room for it.
    m_busy = new QProgressBar(m_apply);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setVisible(m_isBusy);
    if (m_isBusy)
        m_apply->setText(QString());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &ChannelDenoiseSheet::apply);
    layout->addWidget(buttons);
    // Has to come last: it uses the pickers and the apply button, and brings the initial amounts
    // onto the screen.
    refresh();
}

// The null test covers a palette change that arrives before the constructor has made the buttons.
void ChannelDenoiseSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Another theme was picked while the sheet is open.
    if (event->type() == QEvent::PaletteChange && m_allMedium)
        tintIcons();
}

void ChannelDenoiseSheet::tintIcons()
{
    m_allMedium->setIcon(symbols::icon(QStringLiteral("slider.horizontal.3"), colors::themeInk()));
    m_allNone->setIcon(symbols::icon(QStringLiteral("xmark.circle"), colors::themeInk()));
}

double ChannelDenoiseSheet::amountAt(int index) const
{
    // Rounding is for display only; an initial 0.5 shows as the 0.55 step but stays 0.5 in
    // m_amounts, and is handed over as such, until a step is picked.
    return nearestStep(index >= 0 && index < m_amounts.size() ? m_amounts[index] : 0.0);
}

void ChannelDenoiseSheet::setAmount(int index, double value)
{
    if (index >= 0 && index < m_amounts.size())
        m_amounts[index] = value;
    refresh();
}

void ChannelDenoiseSheet::setAll(double value)
{
    for (double& a : m_amounts)
        a = value;
    refresh();
}

void ChannelDenoiseSheet::apply()
{
    // An empty std::function would throw when called, hence the test.
    if (m_onApply)
        m_onApply(m_amounts);
    accept();
}

void ChannelDenoiseSheet::refresh()
{
    for (int i = 0; i < m_pickers.size(); ++i) {
        const double shown = amountAt(i);
        for (int s = 0; s < steps().size(); ++s)
            if (steps()[s].value == shown && m_pickers[i]->currentIndex() != s) {
                // Without the blocker, a change signal raised here would reach setAmount,
                // overwrite an in-between amount with the step's value and enter refresh again.
                const QSignalBlocker block(m_pickers[i]);
                m_pickers[i]->setCurrentIndex(s);
            }
    }
    // Looks at the stored amounts, not the steps shown, so 0.1 counts as on although its picker
    // shows the first step.
    const bool anyOn
        = std::any_of(m_amounts.begin(), m_amounts.end(), [](double a) { return a > 0; });
    m_apply->setEnabled(!m_isBusy && anyOn);
    if (m_busy)
        m_busy->resize(m_apply->size());
}
