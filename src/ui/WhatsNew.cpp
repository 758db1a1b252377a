#include "ui/WhatsNew.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"

#include <limits>

namespace {

const QString kSeenKey = QStringLiteral("whatsNewSeenBuild");

WhatsNewEntry entry(int build, const char* title, bool resets,
                    std::initializer_list<std::pair<const char*, const char*>> items)
{
    WhatsNewEntry e;
    e.build = build;
    e.title = QString::fromUtf8(title);
    e.resetsOrientation = resets;
    for (const auto& [icon, text] : items)
        e.items.append({AppPaths::newUuidString(), QString::fromUtf8(icon), QString::fromUtf8(text)});
    return e;
}

QList<WhatsNewEntry> buildList()
{
    return {
        entry(72, "収録開始ボタンを画面中央に", true,
              {{"record.circle", "収録開始ボタンを画面の中央に大きく配置しました(停止は収録中に上部へ)。ガイドも中央ボタンを指すよう更新"}}),
        entry(71, "使い方ガイドのスポットライトを精密化", true,
              {{"scope", "削除はゴミ箱、微調整は波形の両端(◀ ▶)、文字起こし等はツールボタン、とピンポイントで指すようにしました"}}),
        entry(70, "使い方ガイドに「編集の醍醐味」を追加", true,
              {{"trash", "ツアーで「ブロックの削除」を実際に体験(文章を消す感覚でカット・取り消し可)"},
               {"arrow.left.and.right.square", "「話し始め・終わりの微調整(トリム)」も手を動かして試せるようになりました"}}),
        entry(69, "使い方ガイドの改善", true,
              {{"scope", "コーチマークのスポットライトと枠線のズレを修正しました"},
               {"text.quote", "収録ガイドに読み上げ台本を追加。実際に録って文字起こし・トピック抽出まで一気に試せます"},
               {"sparkles", "収録前の準備モーダルもガイド対象になりました"}}),
        entry(68, "使い方ガイド(オリエンテーション)", true,
              {{"hand.point.up.left", "収録・編集それぞれで、押すボタンの順番を実際の画面で案内するガイドを追加しました"},
               {"gearshape", "初回と、操作の流れが変わる更新のあとに表示。「今後表示しない」も選べ、ホームからいつでも見直せます"}}),
        entry(67, "準備ウィザードの小改善", false,
              {{"sidebar.right", "ウィザードで話題を生成すると、裏でトピックパネルが開くようになりました(閉じてすぐ見えます)"}}),
        entry(66, "収録スタートの準備ウィザード", false,
              {{"mic.badge.plus", "新規収録に入ると、テーマ・動画の有無・マイク/オーディオ機器をやさしく確認するウィザードが出ます"},
               {"sparkles", "その場でテーマから話のタネ(トピック)も用意できます。スキップも自由です"}}),
        entry(65, "トピックプランナーが「話題の相棒」に", false,
              {{"lightbulb", "「面白い話題を提案」で、台本が無くても番組テーマに沿った話のタネをAIが提案します"},
               {"quote.bubble", "各トピックの電球ボタンで、話を広げるキーフレーズ(カンペ)をその場生成。収録中は直近の会話も踏まえます"}}),
        entry(64, "書き出しの画質・容量を設定できるように", false,
              {{"slider.horizontal.3", "動画書き出しに 解像度(720p/1080p/4K)・画質・音声品質・コーデック(H.264/HEVC)を追加"},
               {"internaldrive", "推定ファイルサイズを表示。10分で1GB超だった書き出しを大幅に軽量化できます(既定 1080p で約1/3)"}}),
        entry(63, "動画書き出しに進捗表示", false,
              {{"percent", "動画・ショートの書き出しに進捗(%)を表示するようにしました。どこまで進んだか分かります"}}),
        entry(62, "実映像の縦型ショート", false,
              {{"video.badge.checkmark", "ショート切り出しで、収録した映像そのものを 9:16 で書き出せるように(フォーカス枠・カメラ切替・テロップも反映)"},
               {"rectangle.portrait.on.rectangle.portrait", "動画のある番組は「動画 9:16 / オーディオグラム」を選べます"}}),
        entry(61, "ショート書き出しの安定化＋字幕書き出し", false,
              {{"checkmark.seal", "ショート動画の書き出しが止まる不具合を根本から修正(進捗%も表示)"},
               {"captions.bubble", "字幕ファイル(SRT)の書き出しを追加。YouTube・各配信にそのまま使えます"},
               {"scissors", "フィラー削除をより自然に(相槌の「はい」「うん」などは消さないように)"},
               {"face.smiling", "顔の自動追従が、大きな移動やカットでも見失わず追いつくように"}}),
        entry(60, "ショート書き出しの修正", false,
              {{"checkmark.circle", "ショート動画の書き出しが終わらない問題を修正しました"}}),
        entry(59, "編集の時短＆SNS拡散ツール", false,
              {{"scissors", "「フィラー削除・間を詰める」で「えー」「あの」や長い無音を一括カット"},
               {"waveform.badge.magnifyingglass", "書き出しの音量を −16 LUFS に標準化(配信プラットフォーム標準)"},
               {"doc.text", "ショーノート(タイトル案・概要・チャプター)を自動生成"},
               {"rectangle.portrait.on.rectangle.portrait", "盛り上がりを検出して 9:16 の縦型ショート(字幕付きオーディオグラム)を切り出し"}}),
        entry(58, "人物枠が顔を自動追従", false,
              {{"face.dashed", "人物枠の「顔を自動追従」で、動画を解析して枠が顔の動きを追いかけます(プレビュー・書き出し両対応)"}}),
        entry(57, "テロップ表示の改善", false,
              {{"text.bubble", "無音の場面で「ここに字幕が入ります」が出ないようにしました(文字の無い位置は非表示)"}}),
        entry(56, "人物枠の設定を見やすく", false,
              {{"person.wave.2", "「反応する話者」の割り当てを分かりやすくしました。話者は文字起こしの話者分けから選べます"}}),
        entry(55, "人物フォーカスでカメラも切替", false,
              {{"video.badge.checkmark", "人物枠にカメラを割り当てると、話者に合わせて映像そのものが切り替わります(仮想スイッチング)"},
               {"aspectratio", "人物枠は 16:9 / 9:16 の形に固定され、書き出しにきれいに収まります"}}),
        entry(54, "トップ画面を改善", false,
              {{"plus.circle.fill", "新規収録・取り込みを右下の + ボタンに集約。番組/収録どちらのタブからも使えます"},
               {"rectangle.compress.vertical", "iPhone で番組一覧がはみ出す問題を修正"}}),
        entry(53, "お知らせ機能", false,
              {{"bell.badge.fill", "アップデートの新機能を、この画面でお知らせするようになりました"}}),
        entry(52, "人物枠の修正", false,
              {{"person.crop.rectangle", "書き出しサイズ(16:9 / 9:16 / 1:1)を変えると人物枠がズレる問題を修正。枠は映像に張り付きます"}}),
        entry(51, "iPhone の編集画面を刷新", false,
              {{"iphone", "ブロック編集の動画プレビューを大きく、全体波形はスリムなシークバーに"}}),
        entry(50, "テロップのサンプルが 15 種に", false,
              {{"sparkles.rectangle.stack", "テレビ風の二段帯、赤帯、夜のグラデーションなど、テロップのサンプルデザインを追加しました"}}),
        entry(49, "字幕の動きがもっと豊かに", false,
              {{"music.mic", "カラオケ字幕が 1 文字ずつなめらかに流れるようになりました"},
               {"wand.and.stars", "キネティック登場・表示中のゆれ・強調ワードの動き(パルス/バウンス)を追加"}}),
        entry(48, "カラオケ字幕", false,
              {{"music.note", "読み上げに合わせて文字の色が流れるカラオケ字幕に対応しました"}}),
        entry(46, "字幕アニメを大幅拡充", false,
              {{"textformat", "1 文字ずつの登場・帯のアニメ・帯と文字の時差・画像素材の帯に対応"}}),
    };
}

} // namespace

const QList<WhatsNewEntry>& WhatsNewEntry::all()
{
    static const QList<WhatsNewEntry> list = buildList();
    return list;
}

qint64 parseBuildNumber(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size())
        return 0;
    // Accumulate as a negative number so that the minimum value fits too.
    qint64 value = 0;
    const qint64 limit = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        if (value < (limit + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == limit)
            return 0;
        return -value;
    }
    return value;
}

qint64 currentBuildNumber() { return parseBuildNumber(QStringLiteral(QUILTRA_BUILD_NUMBER)); }

QString shortVersionString() { return QStringLiteral(QUILTRA_SHORT_VERSION); }

QList<WhatsNewEntry> pendingWhatsNewEntries(qint64 current, qint64 seen)
{
    QList<WhatsNewEntry> out;
    if (current <= 0 || seen >= current)
        return out;
    for (const WhatsNewEntry& e : WhatsNewEntry::all()) {
        if (seen == 0 ? e.build == current : (e.build > seen && e.build <= current))
            out.append(e);
    }
    return out;
}

QList<WhatsNewEntry> pendingWhatsNewEntries(const Defaults& defaults)
{
    return pendingWhatsNewEntries(currentBuildNumber(), defaults.intValue(kSeenKey, 0));
}

QString versionLabel(const QString& shortVersion, qint64 build)
{
    return QStringLiteral("バージョン ") + shortVersion + QStringLiteral(" (")
        + QString::number(build) + QLatin1Char(')');
}

QString versionLabel() { return versionLabel(shortVersionString(), currentBuildNumber()); }

void markWhatsNewSeen(Defaults& defaults) { defaults.setInt(kSeenKey, currentBuildNumber()); }
