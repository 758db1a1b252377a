#include "model/TelopPreset.h"

#include <functional>

namespace
{

using Position = TelopStyle::Position;
using Band = TelopStyle::Band;

TelopPreset preset(
    const char* id, const QString& name, const std::function<void(TelopStyle&)>& change)
{
    TelopPreset p;
    p.id = QLatin1String(id);
    p.name = name;
    p.sample = QStringLiteral("ここに字幕が入ります");
    p.style.presetID = p.id;
    change(p.style);
    return p;
}

QList<TelopPreset> makeCatalogue()
{
    return {
        preset("classic", QStringLiteral("白・縁取り"), [](TelopStyle&) {}),
        preset("blackband", QStringLiteral("黒帯字幕"),
            [](TelopStyle& s) {
                s.fontScale = 0.044;
                s.band = Band::Solid;
                s.bandOpacity = 0.62;
                s.stroke = false;
            }),
        preset("pop", QStringLiteral("ポップ黄"),
            [](TelopStyle& s) {
                s.fontScale = 0.054;
                s.textColorHex = QStringLiteral("#FFD54A");
            }),
        preset("topthin", QStringLiteral("上・細身"),
            [](TelopStyle& s) {
                s.position = Position::Top;
                s.fontScale = 0.036;
                s.bold = false;
            }),
        preset("centerbig", QStringLiteral("センター大"),
            [](TelopStyle& s) {
                s.position = Position::Center;
                s.fontScale = 0.062;
                s.band = Band::Gradient;
                s.bandColorHex = QStringLiteral("#000000");
                s.bandOpacity = 0.45;
            }),
        preset("greenband", QStringLiteral("森グリーン帯"),
            [](TelopStyle& s) {
                s.fontScale = 0.046;
                s.textColorHex = QStringLiteral("#EAF7EE");
                s.band = Band::Solid;
                s.bandColorHex = QStringLiteral("#16522E");
                s.bandOpacity = 0.82;
                s.stroke = false;
            }),
        preset("tvdouble", QStringLiteral("テレビ風二重"),
            [](TelopStyle& s) {
                s.fontScale = 0.052;
                s.textColorHex = QStringLiteral("#FFE14D");
                s.stroke = false;
                s.doubleOutline = true;
            }),
        preset("redband", QStringLiteral("赤帯白抜き"),
            [](TelopStyle& s) {
                s.fontScale = 0.046;
                s.band = Band::Solid;
                s.bandColorHex = QStringLiteral("#C62828");
                s.bandOpacity = 0.9;
                s.stroke = false;
            }),
        preset("night", QStringLiteral("夜グラデ"),
            [](TelopStyle& s) {
                s.fontScale = 0.046;
                s.textColorHex = QStringLiteral("#EAF2FF");
                s.band = Band::Gradient;
                s.bandColorHex = QStringLiteral("#0B1D3A");
                s.bandOpacity = 0.78;
                s.stroke = false;
            }),
        preset("karaokeGold", QStringLiteral("カラオケ金"),
            [](TelopStyle& s) {
                s.band = Band::Solid;
                s.bandOpacity = 0.62;
                s.stroke = false;
                s.karaoke = true;
                s.karaokeColorHex = QStringLiteral("#FFD54A");
            }),
        preset("popIn", QStringLiteral("ポップ登場"),
            [](TelopStyle& s) {
                s.fontScale = 0.05;
                s.textReveal = TextReveal::Pop;
                s.charStagger = 0.045;
            }),
        preset("kinetic", QStringLiteral("キネティック"),
            [](TelopStyle& s) {
                s.fontScale = 0.058;
                s.textReveal = TextReveal::Kinetic;
                s.charStagger = 0.05;
            }),
        preset("waveFloat", QStringLiteral("波ゆらぎ"),
            [](TelopStyle& s) {
                s.fontScale = 0.052;
                s.textColorHex = QStringLiteral("#FFD54A");
                s.textReveal = TextReveal::Wave;
                s.charStagger = 0.05;
                s.idleWiggle = true;
            }),
        preset("wipeBand", QStringLiteral("帯ワイプ"),
            [](TelopStyle& s) {
                s.fontScale = 0.046;
                s.textColorHex = QStringLiteral("#EAF7EE");
                s.band = Band::Solid;
                s.bandColorHex = QStringLiteral("#16522E");
                s.bandOpacity = 0.82;
                s.stroke = false;
                s.textReveal = TextReveal::Fade;
                s.bandReveal = BandReveal::Wipe;
                s.bandLeadDelay = 0.15;
            }),
        preset("typing", QStringLiteral("タイプ打ち"),
            [](TelopStyle& s) {
                s.fontScale = 0.042;
                s.textColorHex = QStringLiteral("#D8FFE3");
                s.band = Band::Solid;
                s.bandColorHex = QStringLiteral("#04130A");
                s.bandOpacity = 0.8;
                s.bold = false;
                s.stroke = false;
                s.textReveal = TextReveal::Typewriter;
                s.charStagger = 0.06;
            }),
    };
}

} // namespace

const QList<TelopPreset>& TelopPreset::catalogue()
{
    static const QList<TelopPreset> presets = makeCatalogue();
    return presets;
}
