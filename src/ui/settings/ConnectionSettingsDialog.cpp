#include "ui/settings/ConnectionSettingsDialog.h"

#include "platform/LanguageModel.h"
#include "platform/speech/SpeechEndpoint.h"
#include "ui/Backgrounds.h"
#include "ui/ScrollArea.h"

#include "ui/settings/EndpointSettingsPanel.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

EndpointSettingsPanel::Kind speechKind()
{
    EndpointSettingsPanel::Kind kind;
    kind.title = QStringLiteral("この端末の音声認識サーバー");
    kind.explanation = QStringLiteral(
        "OpenAI 互換の文字起こし API(POST /v1/audio/transcriptions、verbose_json)を話す"
        "サーバーをこの端末で動かすと、日本語などを外部に送らずに文字起こしできます。"
        "アドレスは …/v1 までを入力します。http はこの端末(127.0.0.1)だけ、"
        "他の機器は https に限ります。");
    kind.endpointKey = SpeechEndpoint::kEndpointKey;
    kind.modelKey = SpeechEndpoint::kModelKey;
    kind.placeholder = QStringLiteral("http://127.0.0.1:8080/v1");
    kind.answerCheck = [](const QUrl& base, const QString& model, const QString& apiKey) {
        constexpr int kTestTimeoutMs = 60000;
        return SpeechEndpoint::test(
            SpeechEndpoint::Server { base, model, kTestTimeoutMs, apiKey }, QStringLiteral("ja"));
    };
    return kind;
}

EndpointSettingsPanel::Kind modelKind()
{
    EndpointSettingsPanel::Kind kind;
    kind.title = QStringLiteral("この端末の言語モデル");
    kind.explanation = QStringLiteral(
        "OpenAI 互換のチャット API(POST /v1/chat/completions)を話すサーバーを"
        "この端末で動かすと、話題の区切りやカット指示の検出を外部に送らずに行えます。");
    kind.endpointKey = LanguageModel::kEndpointKey;
    kind.modelKey = LanguageModel::kModelKey;
    kind.placeholder = QStringLiteral("http://127.0.0.1:8081/v1");
    return kind;
}

} // namespace

ConnectionSettingsDialog::ConnectionSettingsDialog(Defaults& defaults, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("connectionSettings"));
    setWindowTitle(QStringLiteral("接続設定"));
    // The program's own background, so the theme's ink reads on it as on every sheet.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(this);
    outer->addWidget(background);
    auto* layout = new QVBoxLayout(background);
    auto* content = new QWidget(background);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);
    m_speech = new EndpointSettingsPanel(speechKind(), defaults, content);
    m_model = new EndpointSettingsPanel(modelKind(), defaults, content);
    column->addWidget(m_speech);
    column->addWidget(m_model);
    column->addStretch(1);
    layout->addWidget(makeClearScrollArea(content, background), 1);

    auto* buttons = new QDialogButtonBox(background);
    m_save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Both or neither: a key the keyring refused keeps the dialog open.
        if (m_speech->save() && m_model->save())
            accept();
    });
    for (EndpointSettingsPanel* panel : { m_speech, m_model })
        connect(panel, &EndpointSettingsPanel::validityChanged, this, [this] { refreshSave(); });
    refreshSave();
    resize(620, 720);
}

ConnectionSettingsDialog* ConnectionSettingsDialog::present(Defaults& defaults, QWidget* parent)
{
    auto* dialog = new ConnectionSettingsDialog(defaults, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

void ConnectionSettingsDialog::refreshSave()
{
    m_save->setEnabled(m_speech->canSave() && m_model->canSave());
}
