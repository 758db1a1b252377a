#include "assist/EditShortcutsSheet.h"

#include "assist/EditShortcuts.h"
#include "model/QuiltraDocument.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"
#include "ui/ToggleSwitch.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUndoStack>
#include <QVBoxLayout>

namespace
{

constexpr double kSecondaryInk = 60;
constexpr int kStartTenths = 5;

ThemeLabel* caption(const QString& text = {})
{
    auto* label = new ThemeLabel(text, nullptr, kSecondaryInk);
    label->setTextStyle(TextStyle::caption);
    label->setWordWrap(true);
    return label;
}

// A titled section of the form.
QVBoxLayout* section(QVBoxLayout* form, const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* column = new QVBoxLayout(box);
    form->addWidget(box);
    return column;
}

} // namespace

EditShortcutsSheet::EditShortcutsSheet(
    QuiltraDocument& document, QUndoStack* undoStack, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_undoStack(undoStack)
{
    setWindowTitle(QStringLiteral("フィラー削除・間詰め"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSide, kSide);
    auto* form = new QVBoxLayout(this);

    auto* heading = new ThemeLabel(QStringLiteral("フィラー削除・間詰め"));
    heading->setTextStyle(TextStyle::headline);
    form->addWidget(heading);

    QVBoxLayout* fillers = section(form, QStringLiteral("フィラー"));
    auto* fillerRow = new QHBoxLayout;
    auto* fillerText = new QVBoxLayout;
    fillerText->setSpacing(2);
    fillerText->addWidget(new ThemeLabel(QStringLiteral("フィラーを削除")));
    m_fillerCaption = caption();
    fillerText->addWidget(m_fillerCaption);
    fillerRow->addLayout(fillerText, 1);
    m_fillerSwitch = new ToggleSwitch;
    m_fillerSwitch->setText(QStringLiteral("フィラーを削除"));
    m_fillerSwitch->setChecked(true);
    fillerRow->addWidget(m_fillerSwitch, 0, Qt::AlignTop);
    fillers->addLayout(fillerRow);

    QVBoxLayout* pauses = section(form, QStringLiteral("間(ま)"));
    auto* silenceRow = new QHBoxLayout;
    silenceRow->addWidget(new ThemeLabel(QStringLiteral("長い無音を詰める")), 1);
    m_silenceSwitch = new ToggleSwitch;
    m_silenceSwitch->setText(QStringLiteral("長い無音を詰める"));
    m_silenceSwitch->setChecked(true);
    silenceRow->addWidget(m_silenceSwitch);
    pauses->addLayout(silenceRow);
    m_silenceControls = new QWidget;
    auto* controls = new QVBoxLayout(m_silenceControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(new ThemeLabel(QStringLiteral("残す長さ")));
    valueRow->addStretch();
    m_value = caption();
    m_value->setTextStyle(TextStyle::body);
    valueRow->addWidget(m_value);
    controls->addLayout(valueRow);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(kMinTenths, kMaxTenths);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setValue(kStartTenths);
    m_slider->setAccessibleName(QStringLiteral("残す長さ"));
    controls->addWidget(m_slider);
    m_silenceCaption = caption();
    controls->addWidget(m_silenceCaption);
    pauses->addWidget(m_silenceControls);

    auto* note = caption(QStringLiteral("非破壊です。適用後も取り消し(Ctrl+Z)で元に戻せます。"
                                        "プレビューで確認してから書き出してください。"));
    form->addWidget(note);
    form->addStretch();

    auto* buttons = new QDialogButtonBox;
    m_cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(QStringLiteral("適用"), QDialogButtonBox::AcceptRole);
    m_apply->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &EditShortcutsSheet::apply);
    form->addWidget(buttons);

    connect(m_fillerSwitch, &ToggleSwitch::toggled, this, &EditShortcutsSheet::refresh);
    connect(m_silenceSwitch, &ToggleSwitch::toggled, this, &EditShortcutsSheet::refresh);
    connect(m_slider, &QSlider::valueChanged, this, &EditShortcutsSheet::refresh);
    connect(&m_document, &QuiltraDocument::projectChanged, this, &EditShortcutsSheet::refresh);
    refresh();
}

bool EditShortcutsSheet::removeFillers() const
{
    return m_fillerSwitch->isChecked();
}

bool EditShortcutsSheet::trimSilence() const
{
    return m_silenceSwitch->isChecked();
}

double EditShortcutsSheet::maxSilence() const
{
    return m_slider->value() / 10.0;
}

qsizetype EditShortcutsSheet::longSilenceCount() const
{
    return countLongSilences(m_document.project().blocks, maxSilence());
}

bool EditShortcutsSheet::hasWordTimings() const
{
    return ::hasWordTimings(m_document.project().blocks);
}

QString EditShortcutsSheet::fillerCaption() const
{
    return m_fillerCaption->text();
}

QString EditShortcutsSheet::silenceCaption() const
{
    return m_silenceCaption->text();
}

QString EditShortcutsSheet::valueText() const
{
    return m_value->text();
}

bool EditShortcutsSheet::showsSilenceControls() const
{
    return !m_silenceControls->isHidden();
}

void EditShortcutsSheet::refresh()
{
    const TranscriptBlockList& blocks = m_document.project().blocks;
    const bool timed = ::hasWordTimings(blocks);
    const qsizetype fillers = countFillerWords(blocks);
    const qsizetype silences = longSilenceCount();
    m_fillerCaption->setText(timed
            ? QStringLiteral("「えー」「あの」等 %1 個を検出").arg(fillers)
            : QStringLiteral("単語タイミングが無いため使えません(文字起こしし直すと有効)"));
    m_fillerSwitch->setEnabled(timed);
    m_silenceControls->setVisible(trimSilence());
    m_value->setText(QString::asprintf("%.1f", maxSilence()) + QStringLiteral(" 秒"));
    m_silenceCaption->setText(QStringLiteral("%1 箇所の無音をこの長さまで短縮").arg(silences));
    m_apply->setEnabled(
        (removeFillers() && timed && fillers > 0) || (trimSilence() && silences > 0));
}

void EditShortcutsSheet::apply()
{
    if (!m_apply->isEnabled())
        return;
    const bool fillers = removeFillers() && hasWordTimings();
    const bool silences = trimSilence();
    const double keep = maxSilence();
    m_document.updateProject(m_undoStack,
        [&](PodProject& project) { applyEditShortcuts(project, fillers, silences, keep); });
    accept();
}
