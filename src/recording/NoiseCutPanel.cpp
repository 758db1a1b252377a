#include "recording/NoiseCutPanel.h"

#include "audio/VoiceProfileStore.h"
#include "audio/VoiceRegistrationView.h"
#include "audio/VoiceTakeRecorder.h"
#include "platform/Defaults.h"
#include "recording/RecordingServices.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

NoiseCutPanel::NoiseCutPanel(Defaults& defaults, const RecordingServices& services, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_services(services)
{
    m_store = std::make_unique<VoiceProfileStore>(defaults);
    m_store->sessionToken = services.sessionToken;
    m_store->fetchVoices = services.fetchVoices;
    m_store->sendVoices = services.sendVoices;
    m_voices = m_store->loadVoiceProfiles();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("AIノイズカット"), this);
    title->setFont(textFont(TextStyle::subheadline, QFont::Medium));
    texts->addWidget(title);
    auto* detail
        = new QLabel(QStringLiteral("屋外ノイズ等を自動で低減(端末内処理・録音は非破壊)"), this);
    detail->setFont(textFont(TextStyle::caption));
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch(this);
    m_switch->setText(QStringLiteral("AIノイズカット"));
    m_switch->setChecked(defaults.boolValue(kAINoiseCutKey, false));
    connect(m_switch, &ToggleSwitch::toggled, this, &NoiseCutPanel::setNoiseCut);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_assessmentRow = new QWidget(this);
    auto* assessment = new QHBoxLayout(m_assessmentRow);
    assessment->setContentsMargins(0, 0, 0, 0);
    assessment->setSpacing(8);
    m_bolt = new QLabel(m_assessmentRow);
    assessment->addWidget(m_bolt);
    m_reason = new QLabel(m_assessmentRow);
    m_reason->setFont(textFont(TextStyle::caption));
    m_reason->setForegroundRole(QPalette::PlaceholderText);
    m_reason->setWordWrap(true);
    assessment->addWidget(m_reason, 1);
    column->addWidget(m_assessmentRow);

    m_voiceRow = new QWidget(this);
    auto* voice = new QVBoxLayout(m_voiceRow);
    voice->setContentsMargins(0, 0, 0, 0);
    auto* pickerRow = new QFormLayout;
    m_picker = new QComboBox(m_voiceRow);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_defaults.setString(kProtectVoiceNameKey, m_picker->itemData(index).toString());
    });
    pickerRow->addRow(QStringLiteral("声を守る"), m_picker);
    voice->addLayout(pickerRow);
    m_register = new QPushButton(
        symbols::icon(QStringLiteral("person.badge.plus"), colors::themeInk(), 16),
        QStringLiteral("声を登録…"), m_voiceRow);
    m_register->setFlat(true);
    connect(m_register, &QPushButton::clicked, this, &NoiseCutPanel::presentVoiceRegistration);
    voice->addWidget(m_register, 0, Qt::AlignLeft);
    column->addWidget(m_voiceRow);
    refresh();
}

NoiseCutPanel::~NoiseCutPanel()
{
    delete m_registration;
}

void NoiseCutPanel::appear()
{
    if (m_defaults.boolValue(kAINoiseCutKey, false))
        assessNoiseCapability();
    refreshVoiceProfiles();
}

void NoiseCutPanel::setNoiseCut(bool on)
{
    m_defaults.setBool(kAINoiseCutKey, on);
    ++m_assessments;
    m_assessment.reset();
    if (on)
        assessNoiseCapability();
    refresh();
    Q_EMIT assessmentChanged();
}

NoiseAssessment NoiseCutPanel::assessmentFor(bool hot, double benchmarkSeconds)
{
    if (hot)
        return { false, QStringLiteral("本体が高温のため、収録後にまとめて処理します") };
    if (benchmarkSeconds > kRealtimeLimitSeconds)
        return { false, QStringLiteral("処理に十分な余裕がないため、収録後に処理します") };
    return { true, QStringLiteral("リアルタイム処理に対応しています(収録中もクリーンにモニター)") };
}

void NoiseCutPanel::assessNoiseCapability()
{
    const quint64 serial = ++m_assessments;
    const ThermalState state
        = m_services.thermalState ? m_services.thermalState() : ThermalState::nominal;
    const auto publish = [this, serial](const NoiseAssessment& result) {
        if (serial != m_assessments)
            return;
        m_assessment = result;
        refresh();
        Q_EMIT assessmentChanged();
    };
    if (state == ThermalState::serious || state == ThermalState::critical) {
        publish(assessmentFor(true, 0));
        return;
    }
    // The measurement takes the CPU for a while: a worker, so the sheet stays usable.
    const std::function<double()> benchmark = m_services.benchmarkDenoiser;
    QtConcurrent::run([benchmark] {
        return benchmark ? benchmark() : 1.0;
    }).then(this, [publish](double seconds) { publish(assessmentFor(false, seconds)); });
}

QList<VoiceProfile> NoiseCutPanel::mergeVoices(
    const QList<VoiceProfile>& account, const QList<VoiceProfile>& local)
{
    QList<VoiceProfile> merged = account;
    QSet<QString> names;
    for (const VoiceProfile& v : account)
        names.insert(v.name);
    for (const VoiceProfile& v : local) {
        if (!names.contains(v.name))
            merged.append(v);
    }
    return merged;
}

QFuture<void> NoiseCutPanel::refreshVoiceProfiles()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    const std::optional<QString> token
        = m_services.sessionToken ? m_services.sessionToken() : std::nullopt;
    const auto reload = [this, done] {
        m_voices = m_store->loadVoiceProfiles();
        refresh();
        Q_EMIT voiceProfilesChanged();
        done->finish();
    };
    if (!token || !m_services.fetchVoices) {
        reload();
        return future;
    }
    const QString held = *token;
    m_services.fetchVoices(held).then(
        this, [this, held, reload](QFuture<QList<QJsonObject>> answer) {
            QList<QJsonObject> objects;
            try {
                objects = answer.result();
            } catch (...) {
                reload(); // the local list stays as it is
                return;
            }
            QList<VoiceProfile> account;
            for (const QJsonObject& obj : std::as_const(objects)) {
                if (std::optional<VoiceProfile> v = VoiceProfile::fromJsonObject(obj))
                    account.append(*v);
            }
            const QList<VoiceProfile> local = m_store->loadVoiceProfiles();
            const QList<VoiceProfile> merged = mergeVoices(account, local);
            m_store->saveVoiceProfiles(merged);
            // Voices registered while signed out reach the account too.
            if (merged.size() > account.size() && m_store->sendVoices) {
                QList<QJsonObject> upload;
                for (const VoiceProfile& v : merged)
                    upload.append(v.jsonObject());
                m_store->sendVoices(held, upload);
            }
            reload();
        });
    return future;
}

void NoiseCutPanel::presentVoiceRegistration()
{
    if (m_registration)
        return;
    auto* sheet = new VoiceRegistrationView(
        *m_store, m_services.makeVoiceRecorder, [this] { voiceSaved(); }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_registration = sheet;
    sheet->open();
}

void NoiseCutPanel::voiceSaved()
{
    m_voices = m_store->loadVoiceProfiles();
    if (!m_voices.isEmpty())
        m_defaults.setString(kProtectVoiceNameKey, m_voices.last().name);
    refresh();
    Q_EMIT voiceProfilesChanged();
}

void NoiseCutPanel::refresh()
{
    const bool on = m_defaults.boolValue(kAINoiseCutKey, false);
    {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
    }
    m_assessmentRow->setVisible(on && m_assessment);
    if (m_assessment) {
        m_bolt->setPixmap(m_assessment->canRealtime
                ? symbols::pixmap(
                    QStringLiteral("bolt.fill"), colors::themeAccent(), 14, devicePixelRatioF())
                : symbols::pixmap(QStringLiteral("clock.badge.checkmark"), colors::brandAmber(), 14,
                    devicePixelRatioF()));
        m_bolt->setObjectName(m_assessment->canRealtime ? QStringLiteral("bolt.fill")
                                                        : QStringLiteral("clock.badge.checkmark"));
        m_reason->setText(m_assessment->reason);
    }
    m_voiceRow->setVisible(on);
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("なし"), QString());
    for (const VoiceProfile& v : std::as_const(m_voices))
        m_picker->addItem(v.name, v.name);
    // A stored name without a voice matches no option.
    const QString chosen = m_defaults.stringValue(kProtectVoiceNameKey, QString());
    m_picker->setCurrentIndex(m_picker->findData(chosen));
}
