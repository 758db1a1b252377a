/*
 * Builds a dialog that edits one camera's tuning directly in the capture engine, beside a preview
 * kept at a fixed aspect ratio. A user's choice copies the current record, changes one field and
 * stores the whole record back. The engine's change signals lead to refresh(), which writes the
 * engine's state into the controls with their signals blocked, so showing a value never stores it
 * again. The engine is held by reference and must outlive the dialog.
 */
#include "camera/CameraDetailSheet.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/CameraPreviewView.h"
#include "camera/RotationPickerRow.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Keeps its one child at 16:9, as large as fits, centred.
class SixteenByNine final : public QWidget
{
public:
    explicit SixteenByNine(QWidget* child)
        : m_child(child)
    {
        // Reparenting hands the child to Qt's ownership, so m_child is a plain pointer that is
        // never deleted here.
        child->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(160);
    }
    QSize sizeHint() const override { return { 488, 275 }; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Tries the full width first and falls back to the full height when that is too tall. At
        // 488 x 200 the first try is 488 x 274, which exceeds 200, so the child becomes 355 x 200
        // and is centred with bars at the sides.
        QSize fitted(width(), width() * 9 / 16);
        if (fitted.height() > height())
            fitted = QSize(height() * 16 / 9, height());
        QRect area(QPoint(), fitted);
        area.moveCenter(rect().center());
        m_child->setGeometry(area);
    }

private:
    QWidget* m_child;
};

} // namespace

CameraDetailSheet::CameraDetailSheet(CameraCaptureEngine& camera, const QString& cameraID,
    const QList<MicChannelChoice>& micChannels, QWidget* parent)
    : QDialog(parent)
    , m_camera(camera)
    , m_cameraID(cameraID)
    , m_micChannels(micChannels)
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(
        symbols::pixmap(QStringLiteral("video.fill"), colors::themeInk(), 18, devicePixelRatioF()));
    header->addWidget(icon);
    m_title = new QLabel;
    // Camera names come from the device list; plain text keeps any markup in them from being
    // rendered.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::headline));
    header->addWidget(m_title);
    header->addStretch();
    auto* close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), colors::themeInk(60), 22));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("閉じる"));
    // Closing has nothing to save, since each edit was stored when it was made.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    layout->addLayout(header);

    m_preview = new CameraPreviewView(camera, cameraID, currentTuning().mirror, true);
    m_preview->setCornerRadius(14);
    layout->addWidget(new SixteenByNine(m_preview), 1);

    auto* video = new QGroupBox(QStringLiteral("映像"));
    auto* videoRows = new QFormLayout(video);
    m_rotation = new QComboBox;
    m_rotation->addItem(QStringLiteral("全体設定に従う"), QString());
    for (RotationSetting r : allRotationSettings()) {
        const RotationPickerRow row = rotationPickerRow(r);
        // refresh() finds the entry by comparing this data with rawValue(), so the tag must equal
        // that text for the stored rotation to show.
        m_rotation->addItem(row.text, row.tag);
    }
    videoRows->addRow(QStringLiteral("向き(このカメラ)"), m_rotation);
    m_mirror = new QCheckBox(QStringLiteral("ミラー表示(プレビューのみ)"));
    QPalette accent = m_mirror->palette();
    accent.setColor(QPalette::Highlight, colors::themeAccent());
    m_mirror->setPalette(accent);
    videoRows->addRow(m_mirror);
    layout->addWidget(video);
    // activated fires only on a user's choice, not on setCurrentIndex(). Starting from the current
    // record keeps the mirror and microphone values intact.
    connect(m_rotation, &QComboBox::activated, this, [this](int index) {
        CameraTuning t = currentTuning();
        t.rotation = rotationSettingFromRawValue(m_rotation->itemData(index).toString());
        store(t);
    });
    // Unlike activated, toggled also fires on setChecked(), which is why refresh() has to block
    // this box.
    connect(m_mirror, &QCheckBox::toggled, this, [this](bool on) {
        CameraTuning t = currentTuning();
        t.mirror = on;
        store(t);
    });

    // Without channels m_mic stays null, and refresh() tests for that.
    if (!m_micChannels.isEmpty()) {
        auto* pairing = new QGroupBox(QStringLiteral("マイクとペアリング"));
        auto* pairingRows = new QFormLayout(pairing);
        m_mic = new QComboBox;
        // An invalid variant marks "no microphone", because 0 is itself a valid channel index.
        m_mic->addItem(QStringLiteral("なし"), QVariant());
        for (const MicChannelChoice& c : std::as_const(m_micChannels))
            m_mic->addItem(c.name, c.index);
        pairingRows->addRow(QStringLiteral("マイク ch"), m_mic);
        auto* footer = new QLabel(QStringLiteral(
            "このカメラに映る人のマイクを指定すると、編集時に話者とアングルが対応付き、"
            "今後の「話者に合わせたカメラ自動スイッチ」に使われます"));
        footer->setTextFormat(Qt::PlainText);
        footer->setWordWrap(true);
        footer->setFont(textFont(TextStyle::footnote));
        footer->setForegroundRole(QPalette::PlaceholderText);
        pairingRows->addRow(footer);
        layout->addWidget(pairing);
        connect(m_mic, &QComboBox::activated, this, [this](int index) {
            CameraTuning t = currentTuning();
            const QVariant tag = m_mic->itemData(index);
            t.micChannel = tag.isValid() ? std::optional<int>(tag.toInt()) : std::nullopt;
            store(t);
        });
    }

    // Connected after the controls exist, because refresh() uses them unchecked. The call at the
    // end fills in the initial state.
    connect(&camera, &CameraCaptureEngine::tuningChanged, this, &CameraDetailSheet::refresh);
    connect(
        &camera, &CameraCaptureEngine::availableCamerasChanged, this, &CameraDetailSheet::refresh);
    refresh();
}

CameraTuning CameraDetailSheet::currentTuning() const
{
    return m_camera.tuning().value(m_cameraID);
}

void CameraDetailSheet::store(const CameraTuning& tuning)
{
    m_camera.setTuning(tuning, m_cameraID);
}

void CameraDetailSheet::refresh()
{
    // Stays as the title while the camera is not in the engine's list, for example after it is
    // unplugged.
    QString name = QStringLiteral("カメラ");
    for (const CameraDeviceInfo& d : m_camera.availableCameras())
        if (d.uniqueID == m_cameraID) {
            name = d.localizedName;
            break;
        }
    m_title->setText(name);
    setWindowTitle(name);

    const CameraTuning t = currentTuning();
    // Each blocker lasts until its scope ends, so the signals come back by themselves.
    const QSignalBlocker blockRotation(m_rotation);
    m_rotation->setCurrentIndex(
        m_rotation->findData(t.rotation ? rawValue(*t.rotation) : QString()));
    const QSignalBlocker blockMirror(m_mirror);
    m_mirror->setChecked(t.mirror);
    m_preview->setMirrored(t.mirror);
    if (m_mic) {
        const QSignalBlocker blockMic(m_mic);
        // A stored channel that is no longer offered matches no choice.
        m_mic->setCurrentIndex(t.micChannel ? m_mic->findData(*t.micChannel) : 0);
    }
}
