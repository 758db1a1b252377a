#include "hosting/ShowDashboardView.h"

#include "hosting/HostingAPI.h"
#include "hosting/ArtworkLoader.h"
#include "hosting/HostingStore.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/AlertDialog.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/ScrollArea.h"
#include "ui/Skeleton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace cardwidgets;
using namespace colors;

namespace showdashboard
{

const QList<Option>& categoryOptions()
{
    static const QList<Option> options {
        { QStringLiteral("Arts"), QStringLiteral("アート") },
        { QStringLiteral("Business"), QStringLiteral("ビジネス") },
        { QStringLiteral("Comedy"), QStringLiteral("コメディ") },
        { QStringLiteral("Education"), QStringLiteral("教育") },
        { QStringLiteral("Fiction"), QStringLiteral("フィクション") },
        { QStringLiteral("Government"), QStringLiteral("政治・行政") },
        { QStringLiteral("Health & Fitness"), QStringLiteral("健康・フィットネス") },
        { QStringLiteral("History"), QStringLiteral("歴史") },
        { QStringLiteral("Kids & Family"), QStringLiteral("キッズ・ファミリー") },
        { QStringLiteral("Leisure"), QStringLiteral("レジャー") },
        { QStringLiteral("Music"), QStringLiteral("音楽") },
        { QStringLiteral("News"), QStringLiteral("ニュース") },
        { QStringLiteral("Religion & Spirituality"), QStringLiteral("宗教・スピリチュアル") },
        { QStringLiteral("Science"), QStringLiteral("科学") },
        { QStringLiteral("Society & Culture"), QStringLiteral("社会・文化") },
        { QStringLiteral("Sports"), QStringLiteral("スポーツ") },
        { QStringLiteral("Technology"), QStringLiteral("テクノロジー") },
        { QStringLiteral("True Crime"), QStringLiteral("トゥルークライム") },
        { QStringLiteral("TV & Film"), QStringLiteral("テレビ・映画") },
    };
    return options;
}

const QList<Option>& languageOptions()
{
    static const QList<Option> options {
        { QStringLiteral("ja"), QStringLiteral("日本語") },
        { QStringLiteral("en"), QStringLiteral("英語") },
        { QStringLiteral("zh"), QStringLiteral("中国語") },
        { QStringLiteral("ko"), QStringLiteral("韓国語") },
    };
    return options;
}

QString knownCategory(const QString& category)
{
    for (const Option& o : categoryOptions()) {
        if (o.value == category)
            return category;
    }
    return kDefaultCategory;
}

namespace
{

// Rounds to the nearest whole number, halves to the even neighbour.
qint64 roundHalfEven(double value)
{
    return qint64(std::nearbyint(value));
}

QString hoursAndMinutes(double seconds)
{
    const qint64 minutes = roundHalfEven(seconds / 60.0);
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    QString text;
    if (h > 0)
        text += QString::number(h) + QStringLiteral("時間");
    if (m > 0 || h == 0)
        text += QString::number(m) + QStringLiteral("分");
    return text;
}

} // namespace

QString totalDurationText(double seconds)
{
    if (!(seconds >= 1))
        return QStringLiteral("0");
    if (seconds < 60)
        return QString::number(roundHalfEven(seconds)) + QStringLiteral("秒");
    return hoursAndMinutes(seconds);
}

QString episodeDurationText(double seconds)
{
    return hoursAndMinutes(std::max(seconds, 60.0));
}

QList<RemoteEpisode> sortedEpisodes(const QList<RemoteEpisode>& episodes)
{
    QList<RemoteEpisode> sorted = episodes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const RemoteEpisode& a, const RemoteEpisode& b) { return a.pubDate > b.pubDate; });
    return sorted;
}

std::optional<qint64> parsePodcastId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*([+-]?[0-9]+)[ \\t]*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(1);
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QJsonObject showInfoFields(const ShowInfo& info, const std::optional<QString>& artworkURL)
{
    QJsonObject fields { { QStringLiteral("title"), info.title },
        { QStringLiteral("author"), info.author }, { QStringLiteral("category"), info.category },
        { QStringLiteral("language"), info.language },
        { QStringLiteral("explicit"), info.explicitContent },
        { QStringLiteral("ownerEmail"), info.ownerEmail } };
    if (!info.description.isEmpty())
        fields.insert(QStringLiteral("description"), info.description);
    if (const auto id = parsePodcastId(info.podcastId))
        fields.insert(QStringLiteral("lumvikPodcastId"), *id);
    if (artworkURL)
        fields.insert(QStringLiteral("artworkURL"), *artworkURL);
    return fields;
}

QString artworkContentType(const QString& filePath)
{
    return QFileInfo(filePath).suffix().toLower() == QLatin1String("png")
        ? QStringLiteral("image/png")
        : QStringLiteral("image/jpeg");
}

QString saveOutcomeText(bool showSaved, bool artworkPicked, bool artworkUploaded)
{
    if (!showSaved) {
        return artworkPicked
            ? QStringLiteral("保存できませんでした。番組情報もアートワークも変更されていません"
                             "(選んだ画像はそのまま残っています)。")
            : QStringLiteral("保存できませんでした。番組情報は変更されていません。");
    }
    if (artworkPicked && !artworkUploaded)
        return QStringLiteral(
            "番組情報は保存しましたが、アートワークは保存できませんでした"
            "(選んだ画像はそのまま残っています。もう一度「保存」を押してください)。");
    return QString();
}

QString feedAddressText(const QString& slug)
{
    QString host;
    try {
        host = HostingAPI::baseURL().host();
    } catch (const std::exception&) {
    }
    return host + QStringLiteral("/feed/") + slug + QStringLiteral(".xml");
}

QString partnerSiteHost()
{
    return Defaults().stringValue(QStringLiteral("lumvikSiteHost"), QStringLiteral("lumvik.fm"));
}

bool isMember(const RemoteShowSummary& show)
{
    return show.role == QStringLiteral("member");
}

} // namespace showdashboard

using namespace showdashboard;

namespace
{

constexpr double kCardRadius = 22;
constexpr int kCopiedMs = 1600;
constexpr int kSavedMs = 1500;

QLabel* secondaryText(const QString& s, TextStyle style, QWidget* parent)
{
    auto* l = plainLabel(s, style, -1, themeInk(60), parent);
    l->setWordWrap(true);
    return l;
}

QToolButton* capsuleButton(const QString& symbol, const QString& title, const QColor& ink,
    const QColor& fill, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(symbols::icon(symbol, ink, 14));
    b->setText(title);
    b->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                    " border-radius: 14px; padding: 7px 14px; }")
                         .arg(styleColor(ink), styleColor(fill)));
    return b;
}

// The artwork, or the placeholder while it loads and when it cannot be shown.
QPixmap artworkPlaceholder(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, themeAccent());
    g.setColorAt(1, themeAccentLight());
    p.fillRect(pm.rect(), g);
    QColor white(Qt::white);
    white.setAlphaF(0.9);
    const int icon = size * 44 / 108;
    p.drawPixmap((size - icon) / 2, (size - icon) / 2,
        symbols::pixmap(QStringLiteral("waveform"), white, icon));
    return pm;
}

QPixmap rounded(const QPixmap& source, int size, double radius)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    // Fills the square, cropping what overflows.
    const QPixmap scaled
        = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return out;
}

// Shows the image at url in label once it has loaded, through the one capped loader.
void loadArtwork(QLabel* label, const QString& url, int size, double radius)
{
    label->setPixmap(rounded(artworkPlaceholder(size), size, radius));
    QPointer<QLabel> target(label);
    artwork::load(url, label, [target, size, radius](const QImage& image) {
        if (target)
            target->setPixmap(rounded(QPixmap::fromImage(image), size, radius));
    });
}

// The header's gradient card with its two soft glows.
class HeaderCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath clip;
        clip.addRoundedRect(r, 28, 28);
        p.setClipPath(clip);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, themeAccentDeep());
        g.setColorAt(1, themeAccent());
        p.fillRect(r, g);
        glow(p, r.center() + QPointF(150, -80), 150, themeAccentLight(), 0.25);
        glow(p, r.center() + QPointF(-140, 90), 100, Qt::white, 0.10);
    }

private:
    static void glow(QPainter& p, QPointF centre, double radius, QColor color, double alpha)
    {
        QRadialGradient g(centre, radius + 70);
        color.setAlphaF(alpha);
        g.setColorAt(0, color);
        color.setAlphaF(0);
        g.setColorAt(1, color);
        p.fillRect(QRectF(centre - QPointF(radius + 70, radius + 70),
                       QSizeF(2 * (radius + 70), 2 * (radius + 70))),
            g);
    }
};

// One statistics tile on the header.
QWidget* statTile(const QString& symbol, QLabel*& value, const QString& label, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("statTile"));
    tile->setStyleSheet(QStringLiteral("#statTile { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(styleColor(Qt::white, 0.12), styleColor(Qt::white, 0.15)));
    auto* v = new QVBoxLayout(tile);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(4);
    auto* icon = new QLabel(tile);
    icon->setPixmap(symbols::pixmap(
        symbol,
        [] {
            QColor c = themeAccentLight();
            c.setAlphaF(0.9);
            return c;
        }(),
        14));
    v->addWidget(icon);
    value = plainLabel(QStringLiteral("0"), TextStyle::title2, QFont::Bold, Qt::white, tile);
    v->addWidget(value);
    v->addWidget(plainLabel(label, TextStyle::caption2, -1, QColor(255, 255, 255, 153), tile));
    return tile;
}

} // namespace

ShowDashboardView::ShowDashboardView(
    const RemoteShowSummary& show, HostingStore& store, QWidget* parent)
    : QDialog(parent)
    , m_show(show)
    , m_store(store)
    , m_member(isMember(show))
{
    setWindowTitle(show.title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 620);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(this);
    root->addWidget(background);
    auto* bg = new QVBoxLayout(background);
    bg->setContentsMargins(0, 0, 0, 0);
    bg->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 0);
    auto* close = new QToolButton(background);
    close->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), themeInk(60), 22));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("閉じる"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch();
    bar->addWidget(plainLabel(show.title, TextStyle::headline, QFont::DemiBold, themeInk(), background));
    bar->addStretch();
    bar->addSpacing(22);
    bg->addLayout(bar);

    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(20, 20, 20, 44);
    auto* column = new QWidget(content);
    column->setMaximumWidth(700);
    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    const glass::ShadowExtent shadow = glass::cardShadowExtent();
    stack->setSpacing(qMax(0, 18 - int(shadow.top + shadow.bottom)));
    bg->addWidget(makeClearScrollArea(content, background));

    stack->addWidget(buildHeader());
    if (m_show.lumvikListenURL)
        stack->addWidget(buildListenCard());
    stack->addWidget(buildListingCard());
    if (!m_member)
        stack->addWidget(buildTeamCard());
    stack->addWidget(buildEpisodesCard());
    if (m_member)
        stack->addWidget(buildLeaveCard());
    stack->addStretch();

    connect(&m_store, &HostingStore::showsChanged, this, &ShowDashboardView::refreshPartner);
    if (m_titleField)
        m_titleField->setText(m_show.title);
    refreshStats();
    refreshPartner();
    refreshInfoForm();
    refreshTeam();
    refreshEpisodes();
}

ShowDashboardView::~ShowDashboardView() = default;

void ShowDashboardView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadDashboard();
    }
}

// --- Header, listen card, listing

QWidget* ShowDashboardView::buildHeader()
{
    auto* card = new HeaderCard;
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(18);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(18);
    auto* art = new QLabel(card);
    art->setFixedSize(108, 108);
    loadArtwork(art, m_show.artworkURL.value_or(QString()), 108, 24);
    titleRow->addWidget(art);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    if (m_member) {
        auto* badge = new QLabel(QStringLiteral("チームメンバー"), card);
        badge->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
        badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px;"
                                            " padding: 4px 9px;")
                                 .arg(styleColor(Qt::white, 0.16)));
        badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_memberBadge = badge;
        texts->addWidget(badge);
    }
    auto* title = plainLabel(m_show.title, TextStyle::title, QFont::Bold, Qt::white, card);
    title->setWordWrap(true);
    texts->addWidget(title);
    QFont mono = textFont(TextStyle::caption);
    mono.setFamily(QStringLiteral("monospace"));
    m_feedText = plainLabel(
        feedAddressText(m_show.slug), TextStyle::caption, -1, QColor(255, 255, 255, 184), card);
    m_feedText->setFont(mono);
    texts->addWidget(m_feedText);
    titleRow->addLayout(texts, 1);
    v->addLayout(titleRow);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    QLabel* value = nullptr;
    stats->addWidget(
        statTile(QStringLiteral("waveform"), value, QStringLiteral("エピソード"), card), 1);
    m_statValues.append(value);
    stats->addWidget(
        statTile(QStringLiteral("clock.fill"), value, QStringLiteral("総再生時間"), card), 1);
    m_statValues.append(value);
    if (!m_member) {
        stats->addWidget(
            statTile(QStringLiteral("person.2.fill"), value, QStringLiteral("メンバー"), card), 1);
        m_statValues.append(value);
    }
    v->addLayout(stats);

    m_copyFeed = new QToolButton(card);
    m_copyFeed->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyFeed->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    m_copyFeed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_copyFeed->setCursor(Qt::PointingHandCursor);
    connect(m_copyFeed, &QToolButton::clicked, this, &ShowDashboardView::copyFeedURL);
    v->addWidget(m_copyFeed);
    return card;
}

QWidget* ShowDashboardView::buildListenCard()
{
    QVBoxLayout* column = glassColumn(m_listenCard, kCardRadius, 0, 0, nullptr);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 16);
    top->setSpacing(14);
    top->addWidget(symbolTile(
        QStringLiteral("antenna.radiowaves.left.and.right"), themeAccent(), m_listenCard));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("ルミヴィクホスティングで公開中"), TextStyle::subheadline,
        QFont::DemiBold, themeInk(), m_listenCard));
    texts->addWidget(secondaryText(partnerSiteHost(), TextStyle::caption, m_listenCard));
    top->addLayout(texts, 1);
    column->addLayout(top);
    column->addWidget(divider(m_listenCard, 16));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 12, 16, 16);
    buttons->setSpacing(10);
    const QUrl listen(*m_show.lumvikListenURL, QUrl::StrictMode);
    // Only web pages are opened from a server's answer.
    if (listen.isValid()
        && (listen.scheme() == QLatin1String("https")
            || listen.scheme() == QLatin1String("http"))) {
        auto* open = capsuleButton(
            QStringLiteral("play.circle.fill"), QStringLiteral("視聴ページを開く"), themeInk(),
            [] {
                QColor c = themeAccentLight();
                c.setAlphaF(0.18);
                return c;
            }(),
            m_listenCard);
        connect(open, &QToolButton::clicked, this, [listen] { QDesktopServices::openUrl(listen); });
        buttons->addWidget(open);
    }
    if (m_show.lumvikRssURL) {
        m_copyLumvik = capsuleButton(QStringLiteral("doc.on.doc"), QStringLiteral("RSS をコピー"),
            themeInk(), QColor(0, 0, 0, 13), m_listenCard);
        connect(m_copyLumvik, &QToolButton::clicked, this, &ShowDashboardView::copyLumvikRssURL);
        buttons->addWidget(m_copyLumvik);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    return m_listenCard;
}

QWidget* ShowDashboardView::buildListingCard()
{
    QWidget* card = nullptr;
    QVBoxLayout* column = glassColumn(card, kCardRadius, 0, 0, nullptr);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    const QColor orange(0xff, 0x95, 0x00);
    row->addWidget(symbolTile(QStringLiteral("megaphone.fill"), orange, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("提携メディアに掲載"), TextStyle::subheadline,
        QFont::DemiBold, themeInk(), card));
    texts->addWidget(
        secondaryText(QStringLiteral("ラジオゾルヴァイで番組を紹介"), TextStyle::caption, card));
    row->addLayout(texts, 1);
    if (m_member) {
        m_partnerState = secondaryText({}, TextStyle::caption, card);
        m_partnerState->setWordWrap(false);
        row->addWidget(m_partnerState);
    } else {
        m_partnerSwitch = new ToggleSwitch(card);
        m_partnerSwitch->setText(QStringLiteral("提携メディアに掲載"));
        connect(m_partnerSwitch, &QAbstractButton::clicked, this, [this] {
            const bool wanted = m_partnerSwitch->isChecked();
            // The switch shows the stored value until the store carries the new one.
            refreshPartner();
            setPartnerListing(wanted);
        });
        row->addWidget(m_partnerSwitch);
    }
    column->addLayout(row);
    if (m_member)
        return card;

    column->addWidget(divider(card, 16));
    auto* infoButton = new QPushButton(card);
    infoButton->setFlat(true);
    infoButton->setCursor(Qt::PointingHandCursor);
    infoButton->setAccessibleName(QStringLiteral("番組情報を編集"));
    infoButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* ir = new QHBoxLayout(infoButton);
    ir->setContentsMargins(16, 16, 16, 16);
    ir->setSpacing(14);
    ir->addWidget(symbolTile(QStringLiteral("square.and.pencil"), themeAccent(), infoButton));
    auto* it = new QVBoxLayout;
    it->setSpacing(2);
    it->addWidget(plainLabel(QStringLiteral("番組情報を編集"), TextStyle::subheadline, QFont::DemiBold,
        themeInk(), infoButton));
    it->addWidget(secondaryText(
        QStringLiteral("番組名・説明・配信者・カテゴリ・アートワークなど RSS 登録に必要な項目"),
        TextStyle::caption, infoButton));
    ir->addLayout(it, 1);
    m_infoChevron = new QLabel(infoButton);
    ir->addWidget(m_infoChevron);
    for (QWidget* child : infoButton->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    infoButton->setMinimumHeight(80);
    connect(infoButton, &QPushButton::clicked, this, &ShowDashboardView::toggleInfoEditor);
    m_infoRow = infoButton;
    column->addWidget(infoButton);
    m_infoForm = buildInfoForm();
    column->addWidget(m_infoForm);
    return card;
}

QWidget* ShowDashboardView::buildInfoForm()
{
    auto* form = new QWidget;
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(16, 0, 16, 16);
    v->setSpacing(12);

    auto* artBox = new QWidget(form);
    auto* artRow = new QHBoxLayout(artBox);
    artRow->setContentsMargins(0, 0, 0, 0);
    artRow->setSpacing(14);
    m_artworkPreview = new QLabel(form);
    m_artworkPreview->setFixedSize(72, 72);
    artRow->addWidget(m_artworkPreview, 0, Qt::AlignTop);
    auto* artTextBox = new QWidget(artBox);
    auto* artTexts = new QVBoxLayout(artTextBox);
    artTexts->setContentsMargins(0, 0, 0, 0);
    artTexts->setSpacing(4);
    artTexts->addWidget(plainLabel(
        QStringLiteral("アートワーク"), TextStyle::caption, QFont::DemiBold, themeInk(), form));
    artTexts->addWidget(secondaryText(
        QStringLiteral("正方形 1400〜3000px の JPEG/PNG(Spotify・Apple Podcasts の必須要件)"),
        TextStyle::caption2, form));
    auto* pick = new QPushButton(QStringLiteral("画像を選択…"), form);
    pick->setFont(textFont(TextStyle::caption));
    pick->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(pick, &QPushButton::clicked, this, [this] {
        auto* dialog = new QFileDialog(this, QStringLiteral("画像を選択"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("画像 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, &ShowDashboardView::importArtwork);
        dialog->open();
    });
    artTexts->addWidget(pick);
    artRow->addWidget(artTextBox, 1);
    v->addWidget(artBox);

    auto field = [&](QLineEdit*& edit, const QString& placeholder) {
        edit = new QLineEdit(form);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder);
        connect(edit, &QLineEdit::textChanged, this, &ShowDashboardView::refreshSaveRow);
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
        TextStyle::caption2, form));
    v->addLayout(idBox);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(14);
    choices->addWidget(plainLabel(QStringLiteral("カテゴリ"), TextStyle::caption, -1, themeInk(), form));
    m_categoryMenu = new QComboBox(form);
    for (const Option& o : categoryOptions())
        m_categoryMenu->addItem(o.label, o.value);
    m_categoryMenu->setAccessibleName(QStringLiteral("カテゴリ"));
    choices->addWidget(m_categoryMenu);
    choices->addWidget(plainLabel(QStringLiteral("言語"), TextStyle::caption, -1, themeInk(), form));
    m_languageMenu = new QComboBox(form);
    for (const Option& o : languageOptions())
        m_languageMenu->addItem(o.label, o.value);
    m_languageMenu->setAccessibleName(QStringLiteral("言語"));
    choices->addWidget(m_languageMenu);
    choices->addWidget(
        plainLabel(QStringLiteral("露骨な表現を含む"), TextStyle::caption, -1, themeInk(), form));
    m_explicitSwitch = new ToggleSwitch(form);
    m_explicitSwitch->setText(QStringLiteral("露骨な表現を含む"));
    choices->addWidget(m_explicitSwitch);
    choices->addStretch();
    v->addLayout(choices);

    auto* saveRow = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("保存"), form);
    m_saveButton->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                       " border-radius: 16px; padding: 8px 20px; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(styleColor(themeAccent()), styleColor(themeAccent(), 0.4)));
    connect(m_saveButton, &QPushButton::clicked, this, &ShowDashboardView::saveShowInfo);
    saveRow->addWidget(m_saveButton);
    auto* saved = new QWidget(form);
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
    m_saveProblemLabel = plainLabel(QString(), TextStyle::caption, -1, brandCoral(), form);
    m_saveProblemLabel->setWordWrap(true);
    v->addWidget(m_saveProblemLabel);
    showArtwork();
    return form;
}

// --- Team, episodes, leave

QWidget* ShowDashboardView::buildTeamCard()
{
    QVBoxLayout* column = glassColumn(m_teamCard, kCardRadius, 14, 18, nullptr);
    auto* header = new QHBoxLayout;
    auto* title = plainLabel(
        QStringLiteral("チーム"), TextStyle::subheadline, QFont::Bold, themeInk(), m_teamCard);
    header->addWidget(title);
    header->addStretch();
    auto* issue = capsuleButton(QStringLiteral("person.badge.key.fill"),
        QStringLiteral("招待コードを発行"), Qt::white, themeAccent(), m_teamCard);
    connect(issue, &QToolButton::clicked, this, &ShowDashboardView::issueInviteCode);
    header->addWidget(issue);
    column->addLayout(header);

    m_codeBox = new QFrame(m_teamCard);
    m_codeBox->setObjectName(QStringLiteral("codeBox"));
    m_codeBox->setStyleSheet(
        QStringLiteral("#codeBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(styleColor(themeAccent(), 0.10), styleColor(themeAccent(), 0.25)));
    auto* box = new QHBoxLayout(m_codeBox);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(12);
    m_codeText = plainLabel({}, TextStyle::title3, QFont::Bold, themeInk(), m_codeBox);
    QFont mono = m_codeText->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_codeText->setFont(mono);
    m_codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_codeText);
    auto* copy = new QToolButton(m_codeBox);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 16));
    copy->setAutoRaise(true);
    copy->setAccessibleName(QStringLiteral("招待コードをコピー"));
    connect(copy, &QToolButton::clicked, this, [this] {
        if (m_inviteCode)
            QApplication::clipboard()->setText(*m_inviteCode);
    });
    box->addWidget(copy);
    box->addStretch();
    box->addWidget(secondaryText(QStringLiteral("一回限り有効"), TextStyle::caption2, m_codeBox));
    column->addWidget(m_codeBox);

    auto* rows = new QWidget(m_teamCard);
    m_memberRows = new QVBoxLayout(rows);
    m_memberRows->setContentsMargins(0, 0, 0, 0);
    m_memberRows->setSpacing(14);
    column->addWidget(rows);
    return m_teamCard;
}

QWidget* ShowDashboardView::buildEpisodesCard()
{
    QVBoxLayout* column = glassColumn(m_episodesCard, kCardRadius, 12, 18, nullptr);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(m_episodesCard);
    icon->setPixmap(symbols::pixmap(QStringLiteral("waveform"), themeInk(), 16));
    header->addWidget(icon);
    header->addWidget(plainLabel(QStringLiteral("エピソード"), TextStyle::subheadline, QFont::Bold,
        themeInk(), m_episodesCard));
    m_episodeCount
        = plainLabel(QStringLiteral("0"), TextStyle::caption, QFont::Bold, themeInk(), m_episodesCard);
    m_episodeCount->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
            .arg(styleColor(themeAccent(), 0.15)));
    header->addWidget(m_episodeCount);
    header->addStretch();
    column->addLayout(header);
    m_episodeBody = new QWidget(m_episodesCard);
    m_episodeRows = new QVBoxLayout(m_episodeBody);
    m_episodeRows->setContentsMargins(0, 0, 0, 0);
    m_episodeRows->setSpacing(12);
    column->addWidget(m_episodeBody);
    return m_episodesCard;
}

QWidget* ShowDashboardView::buildLeaveCard()
{
    QVBoxLayout* column = glassColumn(m_leaveCard, kCardRadius, 0, 16, nullptr);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    const QColor red(0xff, 0x3b, 0x30);
    row->addWidget(
        symbolTile(QStringLiteral("rectangle.portrait.and.arrow.right"), red, m_leaveCard));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("チームから離脱"), TextStyle::subheadline, QFont::DemiBold,
        red, m_leaveCard));
    texts->addWidget(secondaryText(QStringLiteral("この番組へのエピソード公開ができなくなります"),
        TextStyle::caption, m_leaveCard));
    row->addLayout(texts, 1);
    auto* leave = new QPushButton(QStringLiteral("離脱"), m_leaveCard);
    leave->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    leave->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
    connect(leave, &QPushButton::clicked, this, [this] {
        AlertDialog::present(this, QStringLiteral("この番組のチームから離脱しますか?"), {},
            { { QStringLiteral("離脱する"), AlertDialog::Role::destructive,
                  [this] { leaveTeam(); } },
                { QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} } });
    });
    row->addWidget(leave);
    column->addLayout(row);
    return m_leaveCard;
}

// --- State

void ShowDashboardView::loadDashboard()
{
    if (m_titleField)
        m_titleField->setText(m_show.title);
    QPointer<ShowDashboardView> self(this);
    m_store.loadEpisodes(m_show.slug).then(this, [self](const QList<RemoteEpisode>& episodes) {
        if (!self)
            return;
        self->m_episodes = episodes;
        if (self->m_member) {
            self->m_isLoading = false;
            self->refreshStats();
            self->refreshEpisodes();
            return;
        }
        self->m_store.loadMembers(self->m_show.slug).then(self, [self](const QStringList& members) {
            if (!self)
                return;
            self->m_members = members;
            self->m_isLoading = false;
            self->refreshStats();
            self->refreshTeam();
            self->refreshEpisodes();
        });
    });
}

double ShowDashboardView::totalDurationSeconds() const
{
    double total = 0;
    for (const RemoteEpisode& e : m_episodes)
        total += e.durationSec;
    return total;
}

void ShowDashboardView::refreshStats()
{
    m_statValues.at(0)->setText(QString::number(m_episodes.size()));
    m_statValues.at(1)->setText(totalDurationText(totalDurationSeconds()));
    if (m_statValues.size() > 2)
        m_statValues.at(2)->setText(QString::number(m_members.size() + 1));
    const QColor ink = m_didCopyFeed ? themeAccentLight() : QColor(Qt::white);
    m_copyFeed->setIcon(symbols::icon(m_didCopyFeed ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("dot.radiowaves.up.forward"),
        ink, 16));
    m_copyFeed->setText(
        m_didCopyFeed ? QStringLiteral("コピーしました") : QStringLiteral("RSS フィードをコピー"));
    m_copyFeed->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 20px; padding: 12px 16px; text-align: left; }")
            .arg(styleColor(ink), styleColor(Qt::white, 0.14), styleColor(Qt::white, 0.20)));
    if (m_copyLumvik) {
        const QColor lumvikInk = m_didCopyLumvikFeed ? themeAccent() : themeInk();
        m_copyLumvik->setIcon(
            symbols::icon(m_didCopyLumvikFeed ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("doc.on.doc"),
                lumvikInk, 14));
        m_copyLumvik->setText(m_didCopyLumvikFeed ? QStringLiteral("コピーしました")
                                                  : QStringLiteral("RSS をコピー"));
    }
}

void ShowDashboardView::copyFeedURL()
{
    QApplication::clipboard()->setText(m_show.feedURL);
    m_didCopyFeed = true;
    refreshStats();
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_didCopyFeed = false;
        refreshStats();
    });
}

void ShowDashboardView::copyLumvikRssURL()
{
    if (!m_show.lumvikRssURL)
        return;
    QApplication::clipboard()->setText(*m_show.lumvikRssURL);
    m_didCopyLumvikFeed = true;
    refreshStats();
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_didCopyLumvikFeed = false;
        refreshStats();
    });
}

bool ShowDashboardView::isPartnerListed() const
{
    for (const RemoteShowSummary& s : m_store.shows()) {
        if (s.slug == m_show.slug)
            return s.radioZorvaiOptIn;
    }
    return m_show.radioZorvaiOptIn;
}

void ShowDashboardView::setPartnerListing(bool on)
{
    m_store.setRadioZorvaiOptIn(m_show, on);
}

QWidget* ShowDashboardView::partnerSwitch() const
{
    return m_partnerSwitch;
}

void ShowDashboardView::refreshPartner()
{
    if (m_partnerSwitch)
        m_partnerSwitch->setChecked(isPartnerListed());
    if (m_partnerState)
        m_partnerState->setText(
            isPartnerListed() ? QStringLiteral("オン") : QStringLiteral("オフ"));
}

void ShowDashboardView::toggleInfoEditor()
{
    const bool opening = !m_isEditingInfo;
    m_isEditingInfo = !m_isEditingInfo;
    refreshInfoForm();
    if (opening)
        fillInfoForm();
}

void ShowDashboardView::fillInfoForm()
{
    QPointer<ShowDashboardView> self(this);
    m_store.loadShowDetail(m_show.slug)
        .then(this, [self](const std::optional<RemoteShowDetail>& detail) {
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

void ShowDashboardView::refreshInfoForm()
{
    if (!m_infoForm)
        return;
    m_infoForm->setVisible(m_isEditingInfo);
    QPixmap chevron = symbols::pixmap(QStringLiteral("chevron.right"), themeInk(40), 12);
    if (m_isEditingInfo)
        chevron = chevron.transformed(QTransform().rotate(90));
    m_infoChevron->setPixmap(chevron);
    refreshSaveRow();
}

void ShowDashboardView::refreshSaveRow()
{
    if (!m_saveButton)
        return;
    // Until the show's details have loaded, a save would send blanks over them.
    m_saveButton->setEnabled(m_detailsLoaded && !m_titleField->text().isEmpty() && !m_isSaving);
    m_saveButton->setText(m_isSaving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    m_savedLabel->setVisible(m_isSaved);
    m_saveProblemLabel->setText(m_saveProblem);
    m_saveProblemLabel->setVisible(!m_saveProblem.isEmpty());
}

ShowInfo ShowDashboardView::infoForm() const
{
    ShowInfo info;
    if (!m_titleField)
        return info;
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

void ShowDashboardView::showArtwork()
{
    if (!m_artworkPreview)
        return;
    QPixmap local;
    if (m_pendingArtworkFile && local.load(*m_pendingArtworkFile)) {
        m_artworkPreview->setPixmap(rounded(local, 72, 16));
        return;
    }
    loadArtwork(m_artworkPreview, m_editArtworkURL.value_or(QString()), 72, 16);
}

void ShowDashboardView::importArtwork(const QString& pickedFile)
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

void ShowDashboardView::saveShowInfo()
{
    if (!m_saveButton || !m_saveButton->isEnabled())
        return;
    m_isSaving = true;
    m_isSaved = false;
    m_saveProblem.clear();
    refreshSaveRow();
    const ShowInfo info = infoForm();
    QPointer<ShowDashboardView> self(this);
    // The picked image stays pending until the show has taken its address.
    auto update = [self, info](std::optional<QString> file, std::optional<QString> artworkURL) {
        if (!self)
            return;
        const QJsonObject fields = showInfoFields(info, artworkURL);
        self->m_store.updateShow(self->m_show.slug, fields)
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

void ShowDashboardView::issueInviteCode()
{
    QPointer<ShowDashboardView> self(this);
    m_store.createInvite(m_show.slug).then(this, [self](const std::optional<QString>& code) {
        if (!self)
            return;
        self->m_inviteCode = code;
        self->refreshTeam();
    });
}

void ShowDashboardView::excludeMember(const QString& memberId)
{
    if (m_removing.contains(memberId))
        return;
    m_removing.append(memberId);
    refreshTeam();
    QPointer<ShowDashboardView> self(this);
    m_store.removeMember(m_show.slug, memberId).then(this, [self, memberId](bool ok) {
        if (!self)
            return;
        self->m_removing.removeAll(memberId);
        if (ok)
            self->m_members.removeAll(memberId);
        self->refreshStats();
        self->refreshTeam();
    });
}

void ShowDashboardView::refreshTeam()
{
    if (!m_teamCard)
        return;
    m_codeBox->setVisible(m_inviteCode.has_value());
    m_codeText->setText(m_inviteCode.value_or(QString()));
    while (QLayoutItem* item = m_memberRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_removeButtons.clear();
    auto* parent = m_memberRows->parentWidget();
    if (m_members.isEmpty()) {
        m_memberRows->addWidget(
            secondaryText(QStringLiteral("メンバーはまだいません。招待コードを渡すと、他の人もこの"
                                         "番組にエピソードを公開できます。"),
                TextStyle::caption, parent));
        return;
    }
    for (int i = 0; i < m_members.size(); ++i) {
        const QString id = m_members.at(i);
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* number
            = plainLabel(QString::number(i + 1), TextStyle::callout, QFont::Bold, Qt::white, row);
        number->setFixedSize(34, 34);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral(
            "border-radius: 17px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
            " stop:0 #007aff, stop:1 #32ade6);"));
        h->addWidget(number);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(QStringLiteral("メンバー ") + QString::number(i + 1),
            TextStyle::subheadline, QFont::Medium, themeInk(), row));
        auto* idText
            = plainLabel(id.left(8) + QStringLiteral("…"), TextStyle::caption2, -1, themeInk(40), row);
        QFont mono = idText->font();
        mono.setFamily(QStringLiteral("monospace"));
        idText->setFont(mono);
        texts->addWidget(idText);
        h->addLayout(texts, 1);
        auto* remove = new QPushButton(QStringLiteral("除外"), row);
        remove->setFlat(true);
        remove->setFont(textFont(TextStyle::caption));
        remove->setStyleSheet(QStringLiteral("QPushButton { color: #ff3b30; border: none; }"));
        remove->setEnabled(!m_removing.contains(id));
        connect(remove, &QPushButton::clicked, this, [this, id] { excludeMember(id); });
        m_removeButtons.append(remove);
        h->addWidget(remove);
        m_memberRows->addWidget(row);
    }
}

void ShowDashboardView::refreshEpisodes()
{
    m_episodeCount->setText(QString::number(m_episodes.size()));
    while (QLayoutItem* item = m_episodeRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_deleteButtons.clear();
    if (m_isLoading) {
        for (int i = 0; i < 3; ++i)
            m_episodeRows->addWidget(new OVSkeleton(52, 10, m_episodeBody));
        return;
    }
    if (m_episodes.isEmpty()) {
        auto* empty = new QWidget(m_episodeBody);
        auto* v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 24, 0, 24);
        v->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setPixmap(symbols::pixmap(
            QStringLiteral("waveform.badge.plus"),
            [] {
                QColor c = themeAccent();
                c.setAlphaF(0.5);
                return c;
            }(),
            28));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto* none = secondaryText(
            QStringLiteral("エピソードはまだありません"), TextStyle::callout, empty);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
        auto* hint = plainLabel(QStringLiteral("編集画面のツール →「番組として公開…」から追加できます"),
            TextStyle::caption, -1, themeInk(40), empty);
        hint->setAlignment(Qt::AlignCenter);
        v->addWidget(hint);
        m_episodeRows->addWidget(empty);
        return;
    }
    const QList<RemoteEpisode> sorted = sortedEpisodes(m_episodes);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const RemoteEpisode& e = sorted.at(i);
        auto* row = new QWidget(m_episodeBody);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(12);
        auto* number = plainLabel(QString::number(sorted.size() - i), TextStyle::callout, QFont::Bold,
            themeAccent(), row);
        number->setFixedSize(34, 34);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(
            QStringLiteral("border-radius: 17px; background: %1;").arg(styleColor(themeAccent(), 0.12)));
        h->addWidget(number);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(plainLabel(e.title, TextStyle::subheadline, QFont::Medium, themeInk(), row));
        auto* details = new QHBoxLayout;
        details->setSpacing(8);
        details->addWidget(plainLabel(e.pubDate.left(10), TextStyle::caption2, -1, themeInk(60), row));
        if (e.durationSec > 0) {
            auto* clock = new QLabel(row);
            clock->setPixmap(symbols::pixmap(QStringLiteral("clock"), themeInk(60), 11));
            details->addWidget(clock);
            details->addWidget(plainLabel(
                episodeDurationText(e.durationSec), TextStyle::caption2, -1, themeInk(60), row));
        }
        if (e.external.value_or(false)) {
            auto* badge = plainLabel(
                QStringLiteral("外部音源"), TextStyle::caption2, -1, QColor(0xff, 0x95, 0x00), row);
            badge->setStyleSheet(QStringLiteral(
                "background: rgba(255,149,0,38); border-radius: 7px; padding: 1px 6px;"));
            details->addWidget(badge);
        }
        details->addStretch();
        texts->addLayout(details);
        h->addLayout(texts, 1);
        auto roundButton = [&](const QString& symbol, const QString& name) {
            auto* b = new QToolButton(row);
            b->setIcon(symbols::icon(symbol, themeInk(60), 14));
            b->setAccessibleName(name);
            b->setStyleSheet(
                QStringLiteral("QToolButton { background: rgba(128,128,128,20); border: none;"
                               " border-radius: 15px; padding: 8px; }"));
            h->addWidget(b);
            return b;
        };
        QToolButton* edit = roundButton(QStringLiteral("pencil"), QStringLiteral("編集"));
        connect(edit, &QToolButton::clicked, this, [this, e] { startEditingEpisode(e); });
        QToolButton* trash = roundButton(QStringLiteral("trash"), QStringLiteral("削除"));
        trash->setEnabled(!m_deleting.contains(e.id));
        connect(trash, &QToolButton::clicked, this, [this, e] { deleteEpisode(e); });
        m_deleteButtons.append(trash);
        m_episodeRows->addWidget(row);
        if (e.id != sorted.last().id) {
            auto* line = divider(m_episodeBody);
            line->layout()->setContentsMargins(46, 0, 0, 0);
            m_episodeRows->addWidget(line);
        }
    }
}

void ShowDashboardView::startEditingEpisode(const RemoteEpisode& episode)
{
    m_editingEpisode = episode;
    if (m_episodeEditor)
        m_episodeEditor->deleteLater();
    auto* sheet = new QDialog(this);
    sheet->setWindowTitle(QStringLiteral("エピソードを編集"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(sheet);
    v->addWidget(
        plainLabel(QStringLiteral("タイトル"), TextStyle::caption, QFont::DemiBold, themeInk(60), sheet));
    m_episodeTitle = new QLineEdit(episode.title, sheet);
    m_episodeTitle->setPlaceholderText(QStringLiteral("エピソードタイトル"));
    m_episodeTitle->setAccessibleName(QStringLiteral("エピソードタイトル"));
    v->addWidget(m_episodeTitle);
    v->addWidget(plainLabel(
        QStringLiteral("ショーノート"), TextStyle::caption, QFont::DemiBold, themeInk(60), sheet));
    m_episodeNotes = new QPlainTextEdit(episode.notes.value_or(QString()), sheet);
    m_episodeNotes->setMinimumHeight(160);
    v->addWidget(m_episodeNotes);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), sheet);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    m_episodeSave = new QPushButton(QStringLiteral("保存"), sheet);
    m_episodeSave->setDefault(true);
    connect(m_episodeSave, &QPushButton::clicked, this, &ShowDashboardView::saveEpisodeEdits);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_episodeSave);
    v->addLayout(buttons);
    auto refresh = [this] {
        m_episodeSave->setEnabled(
            !m_isSavingEpisode && !m_episodeTitle->text().trimmed().isEmpty());
        m_episodeSave->setText(
            m_isSavingEpisode ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    };
    connect(m_episodeTitle, &QLineEdit::textChanged, sheet, refresh);
    refresh();
    connect(sheet, &QDialog::finished, this, [this] { m_editingEpisode.reset(); });
    m_episodeEditor = sheet;
    sheet->open();
}

void ShowDashboardView::saveEpisodeEdits()
{
    if (!m_editingEpisode || !m_episodeEditor || m_isSavingEpisode)
        return;
    m_isSavingEpisode = true;
    m_episodeSave->setEnabled(false);
    m_episodeSave->setText(QStringLiteral("保存中…"));
    const QString id = m_editingEpisode->id;
    QPointer<ShowDashboardView> self(this);
    QPointer<QDialog> sheet(m_episodeEditor);
    m_store.updateEpisode(m_show.slug, id, m_episodeTitle->text(), m_episodeNotes->toPlainText())
        .then(this, [self, sheet, id](bool ok) {
            if (!self)
                return;
            self->m_isSavingEpisode = false;
            if (!sheet)
                return;
            if (!ok) {
                self->m_episodeSave->setEnabled(true);
                self->m_episodeSave->setText(QStringLiteral("保存"));
                return;
            }
            // What the fields hold now, also if edited while the answer was on its way.
            for (RemoteEpisode& e : self->m_episodes) {
                if (e.id == id) {
                    e.title = self->m_episodeTitle->text();
                    e.notes = self->m_episodeNotes->toPlainText();
                    break;
                }
            }
            sheet->accept();
            self->refreshEpisodes();
        });
}

void ShowDashboardView::deleteEpisode(const RemoteEpisode& episode)
{
    if (m_deleting.contains(episode.id))
        return;
    m_deleting.append(episode.id);
    refreshEpisodes();
    QPointer<ShowDashboardView> self(this);
    const QString id = episode.id;
    m_store.deleteEpisode(m_show.slug, id).then(this, [self, id](bool ok) {
        if (!self)
            return;
        self->m_deleting.removeAll(id);
        if (ok)
            self->m_episodes.removeIf([&](const RemoteEpisode& e) { return e.id == id; });
        self->refreshStats();
        self->refreshEpisodes();
    });
}

void ShowDashboardView::leaveTeam()
{
    QPointer<ShowDashboardView> self(this);
    m_store.removeMember(m_show.slug, QStringLiteral("me")).then(this, [self](bool ok) {
        if (!self || !ok)
            return;
        self->m_store.refreshShows().then(self, [self] {
            if (self)
                self->accept();
        });
    });
}
