#include "assist/ShortsSheet.h"

#include "model/PackageFiles.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "platform/WorkerRun.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください");

// The colour is read again when the theme changes.
QLabel* styledLabel(
    const QString& text, TextStyle style, ThemeLabel::ColorSource color, int weight = -1)
{
    auto* label = new ThemeLabel(text);
    label->setTextStyle(style, weight);
    label->setColorSource(std::move(color));
    return label;
}

ThemeLabel::ColorSource ink(double percent = 100)
{
    return [percent] { return colors::themeInk(percent); };
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

} // namespace

QString ShortsSheet::timeLine(const ShortCandidate& candidate)
{
    const qint64 whole = qint64(std::max(0.0, candidate.outputStart));
    return QString::asprintf("%02d:%02d", int((whole % 3600) / 60), int(whole % 60))
        + QStringLiteral(" ・ ") + QString::asprintf("%.0f秒", candidate.duration);
}

ShortsSheet::ShortsSheet(QuiltraDocument& document, std::optional<QString> documentPath,
    std::optional<QString> primaryAudioPath, std::function<void(const QString&)> onError,
    QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_documentPath(std::move(documentPath))
    , m_primaryAudioPath(std::move(primaryAudioPath))
    , m_onError(std::move(onError))
{
    setWindowTitle(QStringLiteral("ショートを切り出す"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    // Computed once per opening; later edits show when the sheet opens again.
    const PodProject& project = m_document.project();
    m_kind = hasVideo() ? ShortKind::video : ShortKind::audiogram;
    m_candidates = findShortCandidates(project.blocks, project.groups,
        project.videoDesign.emphasisWords, 20, 60, 40, project.transcriptionLanguage);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    m_close = new QPushButton(QStringLiteral("閉じる"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    header->addStretch();
    header->addWidget(
        styledLabel(QStringLiteral("ショートを切り出す"), TextStyle::headline, ink()));
    header->addStretch();
    header->addSpacing(m_close->sizeHint().width());
    root->addLayout(header);

    if (m_candidates.isEmpty()) {
        auto* empty = new QVBoxLayout;
        empty->setContentsMargins(24, 24, 24, 24);
        empty->setSpacing(10);
        empty->addStretch();
        m_emptySymbol = new QLabel;
        empty->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
        auto* text = styledLabel(
            QStringLiteral("盛り上がりそうな 20〜60 秒の候補が見つかりませんでした。"),
            TextStyle::subheadline, ink(60));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        empty->addWidget(text);
        empty->addWidget(styledLabel(QStringLiteral("キーワード強調を設定すると精度が上がります。"),
                             TextStyle::caption, ink(40)),
            0, Qt::AlignHCenter);
        empty->addStretch();
        root->addLayout(empty, 1);
    } else {
        if (hasVideo()) {
            auto* picker = new QHBoxLayout;
            picker->setContentsMargins(16, 10, 16, 4);
            picker->addWidget(styledLabel(QStringLiteral("形式"), TextStyle::subheadline, ink()));
            auto* group = new QButtonGroup(this);
            m_videoKind = new QToolButton;
            m_videoKind->setText(QStringLiteral("動画 9:16"));
            m_audiogramKind = new QToolButton;
            m_audiogramKind->setText(QStringLiteral("オーディオグラム"));
            for (QToolButton* b : { m_videoKind, m_audiogramKind }) {
                b->setCheckable(true);
                b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                group->addButton(b);
                picker->addWidget(b, 1);
            }
            picker->setSpacing(0);
            connect(
                m_videoKind, &QToolButton::clicked, this, [this] { setKind(ShortKind::video); });
            connect(m_audiogramKind, &QToolButton::clicked, this,
                [this] { setKind(ShortKind::audiogram); });
            root->addLayout(picker);
            m_kindDescription = styledLabel(QString(), TextStyle::caption2, ink(40));
            m_kindDescription->setContentsMargins(16, 0, 16, 6);
            m_kindDescription->setWordWrap(true);
            root->addWidget(m_kindDescription);
        }

        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(8, 4, 8, 8);
        rows->setSpacing(2);
        for (const ShortCandidate& candidate : m_candidates) {
            auto* row = new QPushButton;
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(72);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(10, 8, 10, 8);
            line->setSpacing(12);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto* title = styledLabel(
                candidate.title.isEmpty() ? QStringLiteral("ハイライト") : candidate.title,
                TextStyle::subheadline, ink(), QFont::Bold);
            auto* preview = styledLabel(candidate.previewText, TextStyle::caption, ink(60));
            preview->setWordWrap(true);
            preview->setMaximumHeight(QFontMetrics(preview->font()).lineSpacing() * 2 + 2);
            auto* time = styledLabel(timeLine(candidate), TextStyle::caption2, ink(40));
            for (QLabel* l : { title, preview, time }) {
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                texts->addWidget(l);
            }
            line->addLayout(texts, 1);
            auto* symbol = new QLabel;
            symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(symbol);
            m_rowSymbols.append(symbol);
            connect(
                row, &QPushButton::clicked, this, [this, candidate] { exportShort(candidate); });
            rows->addWidget(row);
            m_rows.append(row);
        }
        rows->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        root->addWidget(scroll, 1);
    }

    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("exportOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#exportOverlay { background: rgba(0,0,0,89); }"));
    auto* centre = new QVBoxLayout(m_overlay);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("exportPanel"));
    panel->setStyleSheet(
        QStringLiteral("#exportPanel { background: rgba(0,0,0,128); border-radius: 14px; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(24, 24, 24, 24);
    panelColumn->setSpacing(12);
    m_progressBar = new QProgressBar;
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(180, 6);
    m_progressLabel
        = styledLabel(QString(), TextStyle::subheadline, [] { return QColor(Qt::white); });
    panelColumn->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    panelColumn->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    centre->addStretch();
    centre->addWidget(panel, 0, Qt::AlignCenter);
    centre->addStretch();
    m_overlay->hide();

    restyle();
}

void ShortsSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Another theme: the symbols and the bar are tinted anew.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ShortsSheet::restyle()
{
    if (!m_progressLabel)
        return; // still being built
    if (m_emptySymbol)
        m_emptySymbol->setPixmap(symbols::pixmap(QStringLiteral("sparkle.magnifyingglass"),
            colors::themeAccentLight(), 36, devicePixelRatioF()));
    m_progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: rgba(255,255,255,50); border: none; border-radius: 3px; }"
        "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                                     .arg(rgba(colors::themeAccentBright())));
    refresh();
}

bool ShortsSheet::hasVideo() const
{
    return !m_document.project().videoTracks.isEmpty() && m_documentPath.has_value();
}

void ShortsSheet::setKind(ShortKind kind)
{
    if (!hasVideo() || m_isExporting)
        return;
    m_kind = kind;
    refresh();
}

QString ShortsSheet::progressText(double progress)
{
    if (progress < 0.02)
        return QStringLiteral("音声を準備中…");
    return QStringLiteral("ショート動画を書き出し中… ") + QString::number(int(progress * 100))
        + QStringLiteral("%");
}

void ShortsSheet::refresh()
{
    const bool video = m_kind == ShortKind::video && hasVideo();
    if (m_videoKind) {
        m_videoKind->setChecked(m_kind == ShortKind::video);
        m_audiogramKind->setChecked(m_kind == ShortKind::audiogram);
        m_videoKind->setEnabled(!m_isExporting);
        m_audiogramKind->setEnabled(!m_isExporting);
    }
    if (m_kindDescription)
        m_kindDescription->setText(m_kind == ShortKind::audiogram
                ? QStringLiteral("音声波形のビジュアライザ(字幕付き)で書き出します")
                : QStringLiteral("収録した映像を 9:16 "
                                 "に切り出します(フォーカス枠・カメラ切替・テロップも反映)"));
    const QString symbol = video ? QStringLiteral("video.badge.checkmark")
                                 : QStringLiteral("square.and.arrow.up.circle.fill");
    for (QLabel* s : m_rowSymbols) {
        s->setPixmap(symbols::pixmap(symbol, colors::themeAccent(), 22, devicePixelRatioF()));
        s->setProperty("symbol", symbol);
    }
    for (QAbstractButton* row : m_rows)
        row->setEnabled(!m_isExporting);
    m_progressBar->setValue(int(std::lround(std::clamp(m_progress, 0.0, 1.0) * 1000)));
    m_progressLabel->setText(progressText());
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(m_isExporting);
    if (m_isExporting) {
        m_overlay->raise();
        // The sheet can still be closed while the export runs on.
        m_close->raise();
    }
}

void ShortsSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

void ShortsSheet::setProgress(double progress)
{
    m_progress = progress;
    refresh();
}

void ShortsSheet::exportShort(const ShortCandidate& candidate)
{
    if (!m_primaryAudioPath) {
        if (m_onError)
            m_onError(kSaveFirst);
        return;
    }
    ShortExportJob job;
    try {
        job = makeShortJob(m_document.project(), m_documentPath, *m_primaryAudioPath, m_kind,
            candidate, QDateTime::currentDateTime());
    } catch (const QuiltraError& error) {
        // The private temporary folder could not be made.
        if (m_onError)
            m_onError(shortFailureText(error.message()));
        return;
    }
    m_isExporting = true;
    m_progress = 0;
    refresh();

    // The job may outlive the sheet: every state write goes through this pointer, read
    // on the main thread only; failures still reach onError.
    const QPointer<ShortsSheet> sheet(this);
    const auto onError = m_onError;
    const auto progress = [sheet](double p) {
        QMetaObject::invokeMethod(
            qApp,
            [sheet, p] {
                if (sheet && sheet->m_isExporting)
                    sheet->setProgress(p);
            },
            Qt::QueuedConnection);
    };
    runOnWorker<QString>([job, progress] {
        runShortExport(job, progress);
        return job.output;
    })
        .then(qApp,
            [sheet](const QString& output) {
                if (sheet)
                    sheet->finishExport(output);
            })
        .onFailed(qApp,
            [sheet, onError](const QuiltraError& error) {
                if (sheet)
                    sheet->finishExport(std::nullopt);
                if (onError)
                    onError(shortFailureText(error.message()));
            })
        .onFailed(qApp, [sheet, onError] {
            if (sheet)
                sheet->finishExport(std::nullopt);
            if (onError)
                onError(shortFailureText(QStringLiteral("不明なエラー")));
        });
}

void ShortsSheet::finishExport(const std::optional<QString>& output)
{
    m_isExporting = false;
    if (output)
        m_exportedPath = output;
    refresh();
    if (output)
        presentMover();
}

void ShortsSheet::presentMover()
{
    if (!m_exportedPath)
        return;
    const QString source = *m_exportedPath;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    auto* dialog = new QFileDialog(this, QStringLiteral("ファイルに保存"),
        folder + QLatin1Char('/') + QFileInfo(source).fileName());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("fileMover"));
    // The move's outcome is not reported; the file stays in the temporary folder when
    // it fails.
    connect(dialog, &QFileDialog::fileSelected, qApp, [source](const QString& target) {
        (void)runOnWorker<bool>([source, target] {
            if (packagefiles::sameFile(source, target))
                return true;
            try {
                packagefiles::copyReplacing(source, target);
                removeFileQuietly(source);
            } catch (const QuiltraError&) {
            }
            return true;
        });
    });
    dialog->open();
    Q_EMIT moverPresented();
}
