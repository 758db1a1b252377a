/*
 * Turns the recording screen's inputs (project, channel count, defaults, clock times) into names,
 * labels, lane lists, texts and tour steps. Strips feed the labels, the labels name the mic
 * choices, and those choices let toggledMics expand an empty stored set before changing it.
 * Nothing is kept between calls. addCueMarker is the one function here that changes an argument.
 */
#include "recording/RecordingScreenRules.h"

#include "model/Marker.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>

namespace recordingscreen
{

namespace
{

// Drops the fraction, so 59.9 gives 59. NaN and the infinities become 0, because converting them
// to an integer is undefined.
qint64 wholeSeconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::trunc(seconds)) : 0;
}

// The width is a minimum: 7 gives "07" but 100 stays "100", which lets hours and minutes grow past
// two digits.
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The UTC conversion keeps names in time order when the local zone or daylight saving changes. The
// stamp has a resolution of one second and ends in "Z".
QString takeFileName(const QDateTime& now, bool compressed)
{
    QString stamp = now.toUTC().toString(Qt::ISODate);
    // Windows does not allow colons in file names, so a time of 12:05:09 is written 12-05-09.
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("rec-") + stamp
        + (compressed ? QStringLiteral(".m4a") : QStringLiteral(".wav"));
}

// The number comes from the current track count, not from the names in use, so call this before
// the new track is appended: with two tracks present the result is "収録 3".
QString takeTrackName(const PodProject& project, bool restoredBackup)
{
    QString name = QStringLiteral("収録 ") + QString::number(project.tracks.size() + 1);
    if (restoredBackup)
        name += QStringLiteral("(予備音声)");
    return name;
}

// A stored strip list wins even when it is empty or shorter than the input; channelLabel then
// covers the channels without a strip.
QList<ChannelStrip> stripsFor(const PodProject& project, int inputChannelCount)
{
    if (project.mixerStrips)
        return *project.mixerStrips;
    return ChannelStrip::defaultStrips(std::max(0, inputChannelCount));
}

// Channels count from 0 and labels from 1: channel 4 with four strips gives "CH 5". The range
// check must come first, since at() requires a valid index.
QString channelLabel(const QList<ChannelStrip>& strips, int channel)
{
    if (channel >= 0 && channel < strips.size())
        return strips.at(channel).name;
    return QStringLiteral("CH ") + QString::number(channel + 1);
}

// Keeps the order and any duplicates of the channels, so each label has the same position as its
// channel.
QStringList channelLabels(const QList<ChannelStrip>& strips, const QList<int>& channels)
{
    QStringList labels;
    for (int c : channels)
        labels.append(channelLabel(strips, c));
    return labels;
}

// The channel list decides when it is not empty. Only an empty list falls back to the mode, with
// the input count or the enabled mics as the measure.
TrackKind takeTrackKind(const QList<int>& channels, RecordingChannelMode mode,
    int inputChannelCount, const QList<int>& enabledMics)
{
    if (channels.size() == 1)
        return TrackKind::Mic;
    // Two listed channels already count as multichannel, while the fallbacks below need three: an
    // empty list in mode "all" with two inputs gives a stereo mix.
    if (channels.size() >= 2)
        return TrackKind::Multichannel;
    switch (mode) {
    case RecordingChannelMode::all:
        return inputChannelCount >= 3 ? TrackKind::Multichannel : TrackKind::StereoMix;
    case RecordingChannelMode::micsOnly:
        return enabledMics.size() >= 3 ? TrackKind::Multichannel : TrackKind::StereoMix;
    case RecordingChannelMode::stereoMix:
        break;
    }
    return TrackKind::StereoMix;
}

// A movie started 2.5 s before the take gives 2.5. A movie started after the take gives 0, as does
// an invalid time on either side.
double videoOffset(
    const std::optional<QDateTime>& takeStart, const std::optional<QDateTime>& movieStart)
{
    if (!takeStart || !movieStart || !takeStart->isValid() || !movieStart->isValid())
        return 0;
    const double offset = double(movieStart->msecsTo(*takeStart)) / 1000.0;
    return offset > 0 ? offset : 0;
}

// An 8-channel input gives lanes 0 to 5 and a 5-channel input 0 to 4. Inputs of 12, or of fewer
// than 5, follow the stored mic choice, which enabledMicChannels never returns empty.
QList<int> laneChannels(const Defaults& defaults, int inputChannelCount)
{
    const int n = inputChannelCount;
    if (n == 12 || n < 5)
        return enabledMicChannels(defaults, n);
    QList<int> lanes;
    for (int c = 0; c < std::min(n, 6); ++c)
        lanes.append(c);
    return lanes;
}

// The count is raised to at least 1 before both the strips and the candidates are derived, so an
// input reporting 0 channels still offers channel 0. The index in each choice is the real channel
// number, which is what the toggles store.
QList<ChannelChoice> micChoices(const PodProject& project, int inputChannelCount)
{
    const int n = std::max(1, inputChannelCount);
    const QList<ChannelStrip> strips = stripsFor(project, n);
    QList<ChannelChoice> choices;
    for (int c : micCandidateChannels(n))
        choices.append({ c, channelLabel(strips, c) });
    return choices;
}

int cueMarkerCount(const PodProject& project)
{
    return int(std::count_if(project.markers.cbegin(), project.markers.cend(),
        [](const Marker& m) { return m.kind == MarkerKind::Cue; }));
}

// The number in the label follows the order of adding, not the position in time: a third cue
// placed before the other two is still "Clap 3". Sorting can shift positions, so an index into the
// markers taken before this call may point to another marker afterwards.
void addCueMarker(PodProject& project, double time)
{
    Marker marker;
    marker.time = time;
    // Counted before the append, so the first cue is "Clap 1".
    marker.label = QStringLiteral("Clap ") + QString::number(cueMarkerCount(project) + 1);
    marker.kind = MarkerKind::Cue;
    project.markers.append(marker);
    sortMarkersByTime(project.markers);
}

// 3725.9 becomes 3725 whole seconds and reads "01:02:05"; 360000 reads "100:00:00".
QString formatElapsed(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    return twoDigits(s / 3600) + QLatin1Char(':') + twoDigits((s % 3600) / 60) + QLatin1Char(':')
        + twoDigits(s % 60);
}

// There is no hour field, so 3725 seconds read "62:05".
QString transcriptTimeLabel(double seconds)
{
    const qint64 t = wholeSeconds(seconds);
    return twoDigits(t / 60) + QLatin1Char(':') + twoDigits(t % 60);
}

QString sizeEstimateText(double gigabytesPerHour, int channelCount)
{
    return QStringLiteral("約 ") + QString::asprintf("%.1f", gigabytesPerHour)
        + QStringLiteral(" GB/時(") + QString::number(channelCount) + QStringLiteral("ch入力時)");
}

bool micToggleState(const QSet<int>& enabledMics, int channel)
{
    return enabledMics.isEmpty() || enabledMics.contains(channel);
}

// Works on a copy and leaves storing to the caller. With choices 0 to 3 and nothing stored,
// switching 2 off gives 0, 1 and 3.
std::optional<QSet<int>> toggledMics(
    const QSet<int>& enabledMics, const QList<ChannelChoice>& choices, int channel, bool on)
{
    QSet<int> working = enabledMics;
    // An empty set stands for all mics on. It is spelled out first, or removing one mic would
    // leave the set empty and be refused.
    if (working.isEmpty()) {
        for (const ChannelChoice& c : choices)
            working.insert(c.index);
    }
    if (on)
        working.insert(channel);
    else
        working.remove(channel);
    // An empty result cannot be handed back as a choice, because micToggleState would read it as
    // all mics on.
    if (working.isEmpty())
        return std::nullopt;
    return working;
}

// The titles carry the numbers ① to ④, so they must change together with the order of the returned
// list. Three steps share one script, which keeps the text to read the same from the start of
// recording to the stop.
QList<TourStep> recordingTourSteps()
{
    const QString script = QStringLiteral(
        "こんにちは、Orvanta Studio のテスト収録です。今日は3つ話します。\n\n"
        "まず自己紹介から。声で発信するのが好きで、このアプリで番組づくりを始めてみました。\n\n"
        "次に最近ハマっていること。朝の散歩です。近所の公園を30分ほど歩くと頭がすっきりして、"
        "その日のアイデアが浮かびやすくなります。\n\n"
        "最後にこれからの目標。ポッドキャストを毎週続けることです。少しずつ自分の言葉で自然に"
        "話せるようになりたいです。\n\n"
        "では、ここまで。最後まで聞いてくれてありがとうございました。");
    TourStep mic;
    mic.id = QStringLiteral("mic");
    mic.title = QStringLiteral("① まずマイクを確認");
    mic.body = QStringLiteral("接続中のマイク/入力がここに出ます。認識されていれば準備OK。"
                              "収録中はレベルも確認できます。");
    TourStep start;
    start.id = QStringLiteral("recordStart");
    start.title = QStringLiteral("② 収録をはじめる");
    start.body = QStringLiteral("画面中央の大きな録音ボタンで録音スタート。"
                                "押したら、下の台本を声に出して読んでみてください。");
    start.waitsForAction = true;
    start.script = script;
    TourStep cue;
    cue.id = QStringLiteral("cue");
    cue.title = QStringLiteral("③ 読みながら…目印も打てます");
    cue.body = QStringLiteral("台本を読み進めましょう。話題の切れ目で「クラップ」を押すと"
                              "頭出しの目印になります(任意)。");
    cue.script = script;
    TourStep stop;
    stop.id = QStringLiteral("recordStop");
    stop.title = QStringLiteral("④ 読み終えたら停止");
    stop.body = QStringLiteral("台本を読み終えたら、上の停止ボタンで停止。"
                               "自動で編集画面に切り替わり、いま録った音声を使います。");
    stop.waitsForAction = true;
    stop.script = script;
    return { mic, start, cue, stop };
}

// Sets only id, title and body; the other fields keep the defaults of TourStep. The ids are plain
// ASCII, which is why fromLatin1 is enough for them but would garble the Japanese texts.
QList<TourStep> wizardTourSteps()
{
    const auto step = [](const char* id, const QString& title, const QString& body) {
        TourStep s;
        s.id = QString::fromLatin1(id);
        s.title = title;
        s.body = body;
        return s;
    };
    return {
        step("wizardTheme", QStringLiteral("まず今日のテーマ"),
            QStringLiteral("何を話すかをここに。空でもOKですが、書くと「AIで話のタネ」も使えます。"
                           "今日はテスト収録なので空のままでも大丈夫です。")),
        step("wizardVideo", QStringLiteral("動画も撮る?"),
            QStringLiteral("音声だけ/ビデオも撮る をここで選べます。"
                           "まずは「音声のみ」で試すのがおすすめです。")),
        step("wizardAudio", QStringLiteral("マイクの確認"),
            QStringLiteral(
                "接続中のマイク/オーディオ機器がここに出ます。認識されていれば準備OKです。")),
        step("wizardStart", QStringLiteral("準備できたら"),
            QStringLiteral("右上の「これではじめる」を押すと収録画面へ進みます。"
                           "続けて収録の手順を案内します。")),
    };
}

} // namespace recordingscreen
