#include "editor/toolbar/ToolsPanel.h"

#include "editor/ProjectViewModel.h"
#include "editor/toolbar/TransportBar.h"
#include "model/QuiltraDocument.h"
#include "transcription/TranscriptionService.h"
#include "ui/AppTheme.h"
#include "ui/MenuText.h"
#include "ui/Symbols.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace
{

QAction* addRow(QMenu& menu, const QString& title, const QString& symbol, bool enabled,
    std::function<void()> action = {})
{
    QAction* row
        = menu.addAction(symbols::icon(symbol, AppTheme::current().accentLight, 16), title);
    row->setEnabled(enabled);
    if (action)
        QObject::connect(row, &QAction::triggered, &menu, [action] { action(); });
    return row;
}

QMenu* addSubmenu(QMenu& menu, const QString& title, const QString& symbol, bool enabled,
    const QColor& tint = AppTheme::current().accentLight)
{
    QMenu* sub = menu.addMenu(symbols::icon(symbol, tint, 16), title);
    sub->setToolTipsVisible(true);
    sub->menuAction()->setEnabled(enabled);
    return sub;
}

void fillNoiseMenu(QMenu& menu, TransportBar& bar, const ToolsPanel::Presenters& presenters)
{
    for (const TransportBar::DenoiseStep& step : TransportBar::denoisePresets())
        addRow(menu, step.label, QStringLiteral("waveform"), true,
            [&bar, strength = step.strength] { bar.applyDenoise(strength); });
    if (bar.denoiseChannelList().size() >= 2) {
        menu.addSeparator();
        addRow(menu, QStringLiteral("チャンネルごとに調整…"), QStringLiteral("slider.horizontal.3"),
            true, presenters.channelDenoise);
    }
    if (bar.hasDenoisedTrack()) {
        menu.addSeparator();
        addRow(menu, QStringLiteral("元に戻す"), QStringLiteral("arrow.uturn.backward"), true,
            [&bar] { bar.revertDenoiseCommand(); });
    }
}

void fillSoundMenu(QMenu& menu, TransportBar& bar, const ToolsPanel::Presenters& presenters)
{
    const QList<SoundPreset> presets = bar.soundPresets();
    auto symbolOf = [](const SoundPreset& p) {
        return p.kind == SoundPresetKind::Bgm ? QStringLiteral("music.note")
                                              : QStringLiteral("bell");
    };
    if (presets.isEmpty()) {
        menu.addAction(QStringLiteral("プリセットがありません"))->setEnabled(false);
    } else {
        addRow(menu, QStringLiteral("試聴して挿入…"), QStringLiteral("play.circle"), true,
            presenters.soundPicker);
        const QString header = QStringLiteral("すぐ末尾に挿入(ブロック右クリックで位置指定挿入)");
        menu.addSection(header);
        // Sections are not measured: keep the header whole.
        menu.setMinimumWidth(menu.fontMetrics().horizontalAdvance(header) + 48);
        menu.setToolTipsVisible(true);
        for (const SoundPreset& preset : presets)
            addRow(menu, menuName(preset.name, menu.fontMetrics()), symbolOf(preset), true,
                [&bar, preset] { bar.insertSound(preset); })
                ->setToolTip(preset.name);
    }
    menu.addSeparator();
    addRow(menu, QStringLiteral("プリセットを登録…"), QStringLiteral("plus"), true,
        presenters.presetImporter);
    if (!presets.isEmpty()) {
        QMenu* remove = menu.addMenu(QStringLiteral("プリセットを削除"));
        remove->setToolTipsVisible(true);
        for (const SoundPreset& preset : presets) {
            QAction* row = remove->addAction(menuName(preset.name, remove->fontMetrics()));
            row->setToolTip(preset.name);
            QObject::connect(
                row, &QAction::triggered, &menu, [&bar, preset] { bar.deletePreset(preset); });
        }
    }
}

void fillVideoMenu(QMenu& menu, TransportBar& bar)
{
    addRow(menu, QStringLiteral("動画を取り込み…"), QStringLiteral("film"), true,
        [&bar] { bar.requestVideoImport(); });
    const QList<VideoTrack>& tracks = bar.document().project().videoTracks;
    if (tracks.isEmpty())
        return;
    const VideoTrack& main = tracks.first();
    menu.addAction(menuText(main.name) + QString::asprintf("(オフセット %.2f 秒)", main.offset))
        ->setEnabled(false);
    addRow(menu, QStringLiteral("クラップで同期"), QStringLiteral("hands.clap"), true,
        [&bar] { bar.syncVideoByClaps(); });
    addRow(menu, QStringLiteral("動画を書き出し(ブロック編集を適用)"), QStringLiteral("film.stack"),
        bar.canExportVideo(), [&bar] { bar.requestVideoExportOptions(); });
    menu.addSeparator();
    QAction* remove
        = menu.addAction(symbols::icon(QStringLiteral("trash"), QColor(0xFF, 0x3B, 0x30), 16),
            QStringLiteral("動画を外す"));
    QObject::connect(remove, &QAction::triggered, &menu, [&bar] { bar.removeVideoTracks(); });
}

} // namespace

void ToolsPanel::populate(QMenu& menu, TransportBar& bar, const Presenters& presenters)
{
    menu.clear();
    // Submenus of the last opening go with their rows.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    menu.setToolTipsVisible(true);
    const AppTheme theme = AppTheme::current();
    const PodProject& project = bar.document().project();
    const bool hasBlocks = !project.blocks.isEmpty();
    const bool hasAudio = bar.primaryAudioPath().has_value();
    const bool transcribing = bar.model().transcription().isWorking();

    menu.addSection(QStringLiteral("素材を用意"));
    addRow(menu, QStringLiteral("取り込み"), QStringLiteral("square.and.arrow.down"), true,
        [&bar] { bar.model().presentAudioImporter(); });
    if (!hasBlocks) {
        addRow(menu, transcribing ? QStringLiteral("文字起こし中…") : QStringLiteral("文字起こし"),
            QStringLiteral("text.bubble"), hasAudio && !transcribing,
            presenters.transcriptionChoice);
    } else {
        QMenu* redo = addSubmenu(
            menu, QStringLiteral("AI処理をやり直す"), QStringLiteral("arrow.clockwise"), true);
        addRow(*redo, QStringLiteral("トピック抽出"), QStringLiteral("sparkles"),
            !bar.isExtractingTopics() && !transcribing, [&bar] { bar.runTopicExtraction(); });
        addRow(*redo,
            bar.isDetectingCuts() ? QStringLiteral("カット候補を検出中…")
                                  : QStringLiteral("カット候補を検出"),
            QStringLiteral("scissors.badge.ellipsis"), !bar.isDetectingCuts() && !transcribing,
            [&bar] { bar.runCutDetection(); });
        addRow(*redo, QStringLiteral("拍手を目印にする"), QStringLiteral("hands.clap"),
            hasAudio && !bar.isMarkingClaps(), [&bar] { bar.markClaps(); });
    }

    menu.addSection(QStringLiteral("音・映像"));
    const bool denoised = bar.hasDenoisedTrack();
    QMenu* noise
        = addSubmenu(menu, denoised ? QStringLiteral("ノイズ除去 ✓") : QStringLiteral("ノイズ除去"),
            QStringLiteral("waveform.badge.minus"), hasAudio && !bar.isDenoising(),
            denoised ? theme.accent : theme.accentLight);
    noise->menuAction()->setToolTip(QStringLiteral(
        "屋外ノイズ等をスペクトル減算で低減(端末内で処理)。無音区間からノイズを自動推定します。"));
    fillNoiseMenu(*noise, bar, presenters);
    QMenu* sound
        = addSubmenu(menu, QStringLiteral("サウンド"), QStringLiteral("music.note.list"), true);
    fillSoundMenu(*sound, bar, presenters);
    QMenu* video = addSubmenu(menu, QStringLiteral("ビデオ"), QStringLiteral("video"), true);
    video->menuAction()->setToolTip(QStringLiteral(
        "外部カメラの動画をクラップで同期し、ブロック編集をそのまま映像カットにして書き出す"));
    fillVideoMenu(*video, bar);

    menu.addSection(QStringLiteral("仕上げ"));
    addRow(menu, QStringLiteral("フィラー削除・間を詰める"), QStringLiteral("scissors"), hasBlocks,
        [&bar] { bar.presentEditShortcuts(); });
    addRow(menu, QStringLiteral("ショーノートを作る"), QStringLiteral("doc.text"), hasBlocks,
        [&bar] { bar.presentShowNotes(); });
    addRow(menu, QStringLiteral("ショート動画を切り出す"),
        QStringLiteral("rectangle.portrait.on.rectangle.portrait"), hasBlocks,
        [&bar] { bar.presentShorts(); });
    addRow(menu, QStringLiteral("字幕ファイル(SRT)を書き出す"), QStringLiteral("captions.bubble"),
        hasBlocks, [&bar] { bar.exportSubtitles(); });
    QAction* loudness = addRow(menu, QStringLiteral("音量を標準化(−16 LUFS)"),
        QStringLiteral("waveform.badge.magnifyingglass"), true);
    loudness->setCheckable(true);
    loudness->setChecked(bar.normalizeLoudness());
    QObject::connect(
        loudness, &QAction::toggled, &menu, [&bar](bool on) { bar.setNormalizeLoudness(on); });

    menu.addSection(QStringLiteral("書き出す"));
    addRow(menu, QStringLiteral("番組として公開…"),
        QStringLiteral("antenna.radiowaves.left.and.right"),
        bar.canExport() && bool(bar.hooks().presentHosting), [&bar] { bar.publishEpisode(); });
    addRow(menu, QStringLiteral("ファイルに書き出し…"), QStringLiteral("square.and.arrow.up"),
        bar.canExport(), [&bar] { bar.chooseExportFormat(); });
}
