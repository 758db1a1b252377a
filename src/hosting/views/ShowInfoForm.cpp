#include "hosting/views/ShowInfoForm.h"

#include "hosting/HostingStore.h"
#include "hosting/views/HostingCards.h"
#include "platform/AppPaths.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;
using namespace showdashboard;

namespace
{

constexpr int kSavedMs = 1500;

} // namespace

ShowInfoForm::ShowInfoForm(const RemoteShowSummary& show, HostingStore& store, QWidget* parent)
    : QWidget(parent)
    , m_slug(show.slug)
    , m_store(store)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 0, 16, 16);
    v->setSpacing(12);

    auto* artBox = new QWidget(this);
    auto* artRow = new QHBoxLayout(artBox);
    artRow->setContentsMargins(0, 0, 0, 0);
    artRow->setSpacing(14);
    m_artworkPreview = new QLabel(this);
    m_artworkPreview->setFixedSize(72, 72);
    artRow->addWidget(m_artworkPreview, 0, Qt::AlignTop);
    auto* artTextBox = new QWidget(artBox);
    auto* artTexts = new QVBoxLayout(artTextBox);
    artTexts->setContentsMargins(0, 0, 0, 0);
    artTexts->setSpacing(4);
    artTexts->addWidget(plainLabel(
        QStringLiteral("アートワーク"), TextStyle::caption, QFont::DemiBold, themeInk(), this));
    artTexts->addWidget(secondaryText(
        QStringLiteral("正方形 1400〜3000px の JPEG/PNG(Spotify・Apple Podcasts の必須要件)"),
        TextStyle::caption2, this));
    auto* pick = new QPushButton(QStringLiteral("画像を選択…"), this);
    pick->setFont(textFont(TextStyle::caption));
    pick->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(pick, &QPushButton::clicked, this, [this] {
        auto* dialog = new QFileDialog(this, QStringLiteral("画像を選択"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("画像 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, &ShowInfoForm::importArtwork);
        dialog->open();
    });
    artTexts->addWidget(pick);
    artRow->addWidget(artTextBox, 1);
    v->addWidget(artBox);

    auto field = [&](QLineEdit*& edit, const QString& placeholder) {
        edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder);
        connect(edit, &QLineEdit::textChanged, this, &ShowInfoForm::refreshSaveRow);
        v->addWidget(edit);
    };
    field(m_titleField, QStringLiteral("番組名(必須)"));
    field(m_descriptionField, QStringLiteral("番組の説明"));
    field(m_authorField, QStringLiteral("配信者名(itunes:author)"));
    field(m_emailField, QStringLiteral("連絡先メール(Spotify 等の所有確認に必要)"));
    auto* idBox = new QVBoxLayout;
    idBox->setSpacing(2);
    field(m_podcastIdField, QStringLiteral("ルミヴィクホスティング番組ID(運営から発行された数字)"));
    v->removeWidget(m_podcastIdField);
    idBox->addWidget(m_podcastIdField);
    idBox->addWidget(secondaryText(QStringLiteral("運営が ") + partnerSiteHost()
            + QStringLiteral(
                " で番組を作成し、発行した番号をここに登録すると、公開時に自動で同期されます"),
        TextStyle::caption2, this));
    v->addLayout(idBox);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(14);
    choices->addWidget(
        plainLabel(QStringLiteral("カテゴリ"), TextStyle::caption, -1, themeInk(), this));
    m_categoryMenu = new QComboBox(this);
    for (const Option& o : categoryOptions())
        m_categoryMenu->addItem(o.label, o.value);
    m_categoryMenu->setAccessibleName(QStringLiteral("カテゴリ"));
    choices->addWidget(m_categoryMenu);
    choices->addWidget(
        plainLabel(QStringLiteral("言語"), TextStyle::caption, -1, themeInk(), this));
    m_languageMenu = new QComboBox(this);
    for (const Option& o : languageOptions())
        m_languageMenu->addItem(o.label, o.value);
    m_languageMenu->setAccessibleName(QStringLiteral("言語"));
    choices->addWidget(m_languageMenu);
    choices->addWidget(
        plainLabel(QStringLiteral("露骨な表現を含む"), TextStyle::caption, -1, themeInk(), this));
    m_explicitSwitch = new ToggleSwitch(this);
    m_explicitSwitch->setText(QStringLiteral("露骨な表現を含む"));
    choices->addWidget(m_explicitSwitch);
    choices->addStretch();
    v->addLayout(choices);

    auto* saveRow = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                       " border-radius: 16px; padding: 8px 20px; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(styleColor(themeAccent()), styleColor(themeAccent(), 0.4)));
    connect(m_saveButton, &QPushButton::clicked, this, &ShowInfoForm::save);
    saveRow->addWidget(m_saveButton);
    auto* saved = new QWidget(this);
    auto* sh = new QHBoxLayout(saved);
    sh->setContentsMargins(0, 0, 0, 0);
    auto* check = new QLabel(saved);
    check->setPixmap(symbols::pixmap(QStringLiteral("checkmark.circle.fill"), themeAccent(), 14));
    sh->addWidget(check);
    sh->addWidget(
        plainLabel(QStringLiteral("保存しました"), TextStyle::caption, -1, themeAccent(), saved));
    m_savedLabel = saved;
    saveRow->addWidget(saved);
    saveRow->addStretch();
    v->addLayout(saveRow);
    m_saveProblemLabel = plainLabel(QString(), TextStyle::caption, -1, brandCoral(), this);
    m_saveProblemLabel->setWordWrap(true);
    v->addWidget(m_saveProblemLabel);
    showArtwork();
    m_titleField->setText(show.title);
    refreshSaveRow();
}

void ShowInfoForm::fill()
{
    QPointer<ShowInfoForm> self(this);
    m_store.loadShowDetail(m_slug).then(
        this, [self](const std::optional<RemoteShowDetail>& detail) {
            if (!self || !detail)
                return;
            self->m_titleField->setText(detail->title);
            self->m_descriptionField->setText(detail->description);
            self->m_authorField->setText(detail->author);
            self->m_emailField->setText(detail->ownerEmail.value_or(QString()));
            self->m_categoryMenu->setCurrentIndex(
                self->m_categoryMenu->findData(knownCategory(detail->category)));
            const int language = self->m_languageMenu->findData(detail->language);
            // A language the menu lacks still goes back as it came.
            if (language < 0)
                self->m_languageMenu->addItem(detail->language, detail->language);
            self->m_languageMenu->setCurrentIndex(self->m_languageMenu->findData(detail->language));
            self->m_explicitSwitch->setChecked(detail->explicit_);
            self->m_editArtworkURL = detail->artworkURL;
            self->m_podcastIdField->setText(
                detail->lumvikPodcastId ? QString::number(*detail->lumvikPodcastId) : QString());
            self->m_detailsLoaded = true;
            self->showArtwork();
            self->refreshSaveRow();
        });
}

void ShowInfoForm::refreshSaveRow()
{
    // Until the show's details have loaded, a save would send blanks over them.
    m_saveButton->setEnabled(m_detailsLoaded && !m_titleField->text().isEmpty() && !m_isSaving);
    m_saveButton->setText(m_isSaving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    m_savedLabel->setVisible(m_isSaved);
    m_saveProblemLabel->setText(m_saveProblem);
    m_saveProblemLabel->setVisible(!m_saveProblem.isEmpty());
}

ShowInfo ShowInfoForm::info() const
{
    ShowInfo info;
    info.title = m_titleField->text();
    info.description = m_descriptionField->text();
    info.author = m_authorField->text();
    info.ownerEmail = m_emailField->text();
    info.category = m_categoryMenu->currentData().toString();
    info.language = m_languageMenu->currentData().toString();
    info.explicitContent = m_explicitSwitch->isChecked();
    info.podcastId = m_podcastIdField->text();
    return info;
}

void ShowInfoForm::showArtwork()
{
    QPixmap local;
    if (m_pendingArtworkFile && local.load(*m_pendingArtworkFile)) {
        m_artworkPreview->setPixmap(roundedArtwork(local, 72, 16));
        return;
    }
    loadArtwork(m_artworkPreview, m_editArtworkURL.value_or(QString()), 72, 16);
}

void ShowInfoForm::importArtwork(const QString& pickedFile)
{
    if (pickedFile.isEmpty())
        return;
    QString destination;
    try {
        destination = AppPaths::temporaryFolder() + QStringLiteral("/artwork-")
            + AppPaths::newUuidString().toUpper() + QLatin1Char('.')
            + QFileInfo(pickedFile).suffix();
    } catch (const std::exception& error) {
        // No private folder to copy into: the pick is refused and says why.
        m_saveProblem
            = QStringLiteral("画像を取り込めませんでした: ") + QString::fromUtf8(error.what());
        refreshSaveRow();
        return;
    }
    QFile::copy(pickedFile, destination); // a failed copy shows in the preview and the upload
    m_pendingArtworkFile = destination;
    m_saveProblem.clear();
    refreshSaveRow();
    showArtwork();
}

void ShowInfoForm::save()
{
    if (!m_saveButton->isEnabled())
        return;
    m_isSaving = true;
    m_isSaved = false;
    m_saveProblem.clear();
    refreshSaveRow();
    const ShowInfo form = info();
    QPointer<ShowInfoForm> self(this);
    // The picked image stays pending until the show has taken its address.
    auto update = [self, form](std::optional<QString> file, std::optional<QString> artworkURL) {
        if (!self)
            return;
        const QJsonObject fields = showInfoFields(form, artworkURL);
        self->m_store.updateShow(self->m_slug, fields)
            .then(self, [self, file, artworkURL](bool ok) {
                if (!self)
                    return;
                self->m_isSaving = false;
                self->m_isSaved = ok && (!file || artworkURL);
                if (ok && file && artworkURL) {
                    self->m_editArtworkURL = artworkURL;
                    self->m_uploadedArtwork.reset();
                    if (self->m_pendingArtworkFile == file)
                        self->m_pendingArtworkFile.reset();
                } else if (file && artworkURL) {
                    self->m_uploadedArtwork = std::make_pair(*file, *artworkURL);
                }
                self->m_saveProblem = saveOutcomeText(ok, file.has_value(), artworkURL.has_value());
                self->refreshSaveRow();
                self->showArtwork();
                if (self->m_isSaved) {
                    QTimer::singleShot(kSavedMs, self, [self] {
                        self->m_isSaved = false;
                        self->refreshSaveRow();
                    });
                }
            });
    };
    if (!m_pendingArtworkFile) {
        update(std::nullopt, std::nullopt);
        return;
    }
    const QString file = *m_pendingArtworkFile;
    if (m_uploadedArtwork && m_uploadedArtwork->first == file) {
        update(file, m_uploadedArtwork->second);
        return;
    }
    m_store.uploadArtwork(file, artworkContentType(file))
        .then(this, [update, file](const std::optional<QString>& url) { update(file, url); });
}
