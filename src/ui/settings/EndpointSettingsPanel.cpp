#include "ui/settings/EndpointSettingsPanel.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/LocalEndpoint.h"
#include "platform/QuiltraError.h"
#include "ui/AppTheme.h"
#include "ui/CardWidgets.h"
#include "ui/TextStyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

#include <utility>

namespace
{

// The sample transcription of a slow recogniser may load its model first.
constexpr int kTestTimeoutMs = 60000;

} // namespace

EndpointSettingsPanel::EndpointSettingsPanel(Kind kind, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_defaults(defaults)
{
    using namespace cardwidgets;
    const AppTheme theme = AppTheme::current();
    setObjectName(m_kind.endpointKey);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = nullptr;
    QVBoxLayout* column = glassColumn(card, 12, 8, 14, this);
    outer->addWidget(card);
    column->addWidget(plainLabel(m_kind.title, TextStyle::headline, QFont::Bold, theme.ink, card));
    QLabel* explanation = plainLabel(
        m_kind.explanation, TextStyle::caption, QFont::Normal, withOpacity(theme.ink, 65), card);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_address = new QLineEdit(m_defaults.stringValue(m_kind.endpointKey, QString()), card);
    m_address->setPlaceholderText(m_kind.placeholder);
    const auto rowLabel = [&](const QString& text) {
        return plainLabel(text, TextStyle::subheadline, QFont::Normal, theme.ink, card);
    };
    form->addRow(rowLabel(QStringLiteral("アドレス")), m_address);
    m_model = new QLineEdit(m_defaults.stringValue(m_kind.modelKey, QString()), card);
    m_model->setPlaceholderText(
        QStringLiteral("空欄: サーバーの一覧の先頭(一覧がなければ送りません)"));
    form->addRow(rowLabel(QStringLiteral("モデル名(任意)")), m_model);
    auto* keyRow = new QHBoxLayout();
    m_apiKey = new QLineEdit(card);
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setObjectName(QStringLiteral("apiKey"));
    const bool stored = m_defaults.contains(LocalEndpoint::apiKeyFlag(m_kind.endpointKey));
    m_apiKey->setPlaceholderText(
        stored ? QStringLiteral("保存済み(変えるときだけ入力)") : QStringLiteral("不要なら空欄"));
    keyRow->addWidget(m_apiKey, 1);
    m_forgetKey = new QPushButton(QStringLiteral("キーを削除"), card);
    m_forgetKey->setVisible(stored);
    keyRow->addWidget(m_forgetKey);
    form->addRow(rowLabel(QStringLiteral("API キー(任意)")), keyRow);
    column->addLayout(form);

    m_test = new QPushButton(QStringLiteral("接続テスト"), card);
    m_test->setObjectName(QStringLiteral("connectionTest"));
    column->addWidget(m_test, 0, Qt::AlignLeft);
    m_result = plainLabel(
        QString(), TextStyle::caption, QFont::Normal, withOpacity(theme.ink, 65), card);
    m_result->setObjectName(QStringLiteral("testResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    column->addWidget(m_result);

    connect(m_address, &QLineEdit::textChanged, this, [this] { refreshAddressRule(); });
    connect(m_test, &QPushButton::clicked, this, [this] { runTest(); });
    connect(m_forgetKey, &QPushButton::clicked, this, [this] {
        m_forgetStoredKey = true;
        m_forgetKey->setVisible(false);
        m_apiKey->clear();
        m_apiKey->setPlaceholderText(QStringLiteral("保存時に削除します"));
    });
    refreshAddressRule();
}

QString EndpointSettingsPanel::resultText() const
{
    return m_result->text();
}

bool EndpointSettingsPanel::canSave() const
{
    return LocalEndpoint::addressProblem(m_address->text()).isEmpty();
}

void EndpointSettingsPanel::refreshAddressRule()
{
    const QString problem = LocalEndpoint::addressProblem(m_address->text());
    if (!problem.isEmpty())
        showResult(false, QStringLiteral("このアドレスは使えません: ") + problem);
    else if (!m_testing)
        showResult(true, QString());
    m_test->setEnabled(!m_testing && problem.isEmpty() && !m_address->text().trimmed().isEmpty());
    Q_EMIT validityChanged();
}

void EndpointSettingsPanel::showResult(bool ok, const QString& text)
{
    const AppTheme theme = AppTheme::current();
    // A failure in full ink and bold, so it is not read past.
    m_result->setStyleSheet(
        QStringLiteral("color: %1; font-weight: %2;")
            .arg(cardwidgets::styleColor(ok ? withOpacity(theme.ink, 65) : theme.ink))
            .arg(ok ? 400 : 600));
    m_result->setText(text);
}

void EndpointSettingsPanel::runTest()
{
    const std::optional<QUrl> base = LocalEndpoint::baseUrl(m_address->text());
    if (m_testing || !base)
        return;
    const QString typedKey = m_apiKey->text();
    const bool useStored = typedKey.isEmpty() && !m_forgetStoredKey
        && m_defaults.contains(LocalEndpoint::apiKeyFlag(m_kind.endpointKey));
    // Read here: the keyring answers on the main thread.
    const QString apiKey = useStored ? LocalEndpoint::storedApiKey(m_kind.endpointKey) : typedKey;
    m_testing = true;
    m_test->setEnabled(false);
    showResult(true, QStringLiteral("接続を確認しています…"));
    QtConcurrent::run(LocalEndpoint::probePool(),
        [base = *base, model = m_model->text().trimmed(), apiKey, title = m_kind.title,
            check = m_kind.answerCheck]() -> std::pair<bool, QString> {
            const LocalEndpoint::Probe probe
                = LocalEndpoint::probeServer(base, apiKey, LocalEndpoint::kProbeTimeoutMs);
            const std::optional<LocalEndpoint::Server> server
                = LocalEndpoint::serverFrom(probe, model, kTestTimeoutMs, apiKey);
            if (!server)
                return { false, LocalEndpoint::describeFailure(probe, title) };
            QString text = QStringLiteral("接続できました(%1)。").arg(base.toString())
                + LocalEndpoint::describeModels(probe, model);
            if (check) {
                try {
                    text += check(base, server->model, apiKey);
                } catch (const std::exception& e) {
                    const auto* known = dynamic_cast<const QuiltraError*>(&e);
                    return { false,
                        text + (known ? known->message() : QString::fromUtf8(e.what())) };
                }
            }
            return { true, text };
        })
        .then(this, [this](const std::pair<bool, QString>& done) {
            m_testing = false;
            showResult(done.first, done.second);
            refreshAddressRule();
            m_result->setText(done.second); // the rule above keeps an allowed address's result
            Q_EMIT testFinished(done.first);
        });
}

bool EndpointSettingsPanel::save()
{
    if (!canSave())
        return false;
    const QString address = m_address->text().trimmed();
    const QString flag = LocalEndpoint::apiKeyFlag(m_kind.endpointKey);
    const QString typedKey = m_apiKey->text();
    try {
        if (!typedKey.isEmpty()) {
            LocalEndpoint::storeApiKey(m_kind.endpointKey, typedKey);
            // A fresh mark on every change of key, so the endpoints ask again.
            m_defaults.setString(flag, AppPaths::newUuidString());
        } else if (m_forgetStoredKey || address.isEmpty()) {
            LocalEndpoint::storeApiKey(m_kind.endpointKey, QString());
            m_defaults.remove(flag);
        }
    } catch (const QuiltraError& e) {
        showResult(false, e.message() + QStringLiteral("API キーは保存されませんでした。"));
        return false;
    }
    const QString model = m_model->text().trimmed();
    if (model.isEmpty())
        m_defaults.remove(m_kind.modelKey);
    else
        m_defaults.setString(m_kind.modelKey, model);
    if (address.isEmpty())
        m_defaults.remove(m_kind.endpointKey);
    else
        m_defaults.setString(m_kind.endpointKey, address);
    return true;
}
