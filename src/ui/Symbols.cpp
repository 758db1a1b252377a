/*
 * Turns a symbol name into a coloured icon in steps that build on each other: the name is resolved
 * to an SVG in the program's resources, the SVG text is recoloured, the result is rendered to a
 * pixmap, and pixmaps of two densities make up a QIcon. A failure at an early step travels on as
 * an empty value, so an unknown symbol ends as a null pixmap or a null icon and not as an error.
 * Rendered pixmaps are kept in a cache shared by all callers, which belongs to the GUI thread like
 * the pixmaps in it.
 */
#include "ui/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace symbols
{

namespace
{

// Maps the symbol names used by callers to the base names of icon files. Several symbols may share
// one icon, as "hand.draw" and "hands.clap" both give "hand", so the map cannot be read backwards.
// The hash is built on the first call and lives until the program ends, which keeps the returned
// reference valid. If a key is listed twice, the later entry wins, so both entries need the same
// icon.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> map = {
        { QStringLiteral("sparkles"), QStringLiteral("sparkles") },
        // Design canvas: aspects, video placeholder, editing banners, reset.
        { QStringLiteral("rectangle"), QStringLiteral("rectangle-horizontal") },
        { QStringLiteral("rectangle.portrait"), QStringLiteral("rectangle-vertical") },
        { QStringLiteral("video.slash"), QStringLiteral("video-off") },
        { QStringLiteral("square.resize"), QStringLiteral("scaling") },
        { QStringLiteral("square.stack.3d.up"), QStringLiteral("layers") },
        { QStringLiteral("rectangle.arrowtriangle.2.inward"), QStringLiteral("fold-horizontal") },
        { QStringLiteral("rectangle.on.rectangle"), QStringLiteral("picture-in-picture-2") },
        { QStringLiteral("photo"), QStringLiteral("image") },
        { QStringLiteral("square.on.square.dashed"), QStringLiteral("square-dashed") },
        { QStringLiteral("photo.stack"), QStringLiteral("images") },
        { QStringLiteral("highlighter"), QStringLiteral("highlighter") },
        { QStringLiteral("list.bullet.rectangle"), QStringLiteral("list") },
        { QStringLiteral("chevron.up"), QStringLiteral("chevron-up") },
        { QStringLiteral("arrow.counterclockwise"), QStringLiteral("rotate-ccw") },
        { QStringLiteral("tray.and.arrow.down"), QStringLiteral("inbox") },
        { QStringLiteral("icloud"), QStringLiteral("cloud") },
        { QStringLiteral("icloud.and.arrow.up"), QStringLiteral("cloud-upload") },
        { QStringLiteral("icloud.and.arrow.down"), QStringLiteral("cloud-download") },
        { QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("copy-plus") },
        { QStringLiteral("square.stack.3d.down.right"), QStringLiteral("layers") },
        { QStringLiteral("pencil"), QStringLiteral("pencil") },
        { QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast") },
        { QStringLiteral("rotate.right"), QStringLiteral("rotate-cw") },
        { QStringLiteral("text.insert"), QStringLiteral("text-cursor-input") },
        { QStringLiteral("plus.rectangle"), QStringLiteral("square-plus") },
        { QStringLiteral("pause.circle.fill"), QStringLiteral("circle-pause") },
        { QStringLiteral("circle.fill"), QStringLiteral("circle") },
        { QStringLiteral("cable.connector"), QStringLiteral("cable") },
        { QStringLiteral("person.badge.plus"), QStringLiteral("user-round-plus") },
        { QStringLiteral("bolt.fill"), QStringLiteral("zap") },
        { QStringLiteral("clock.badge.checkmark"), QStringLiteral("clock-check") },
        { QStringLiteral("plus.circle"), QStringLiteral("circle-plus") },
        { QStringLiteral("bookmark.fill"), QStringLiteral("bookmark") },
        { QStringLiteral("speaker.slash"), QStringLiteral("volume-x") },
        { QStringLiteral("speaker.wave.2"), QStringLiteral("volume-2") },
        { QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("circle-arrow-left") },
        { QStringLiteral("character.cursor.ibeam"), QStringLiteral("text-cursor") },
        { QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("layers-2") },
        { QStringLiteral("square.split.2x1"), QStringLiteral("square-split-horizontal") },
        { QStringLiteral("person.2"), QStringLiteral("users") },
        { QStringLiteral("eye.slash"), QStringLiteral("eye-off") },
        { QStringLiteral("chevron.down"), QStringLiteral("chevron-down") },
        { QStringLiteral("photo.badge.plus"), QStringLiteral("image-plus") },
        { QStringLiteral("hand.draw"), QStringLiteral("hand") },
        { QStringLiteral("checkmark"), QStringLiteral("check") },
        { QStringLiteral("minus"), QStringLiteral("minus") },
        { QStringLiteral("hands.clap"), QStringLiteral("hand") },
        { QStringLiteral("film"), QStringLiteral("film") },
        { QStringLiteral("film.stack"), QStringLiteral("clapperboard") },
        { QStringLiteral("hands.clap.fill"), QStringLiteral("hand") },
        { QStringLiteral("bookmark"), QStringLiteral("bookmark") },
        { QStringLiteral("text.alignleft"), QStringLiteral("align-left") },
        { QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"), QStringLiteral("move") },
        { QStringLiteral("arrow.left.and.right"), QStringLiteral("move-horizontal") },
        { QStringLiteral("square.and.arrow.down.on.square"), QStringLiteral("import") },
        { QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("layers") },
        { QStringLiteral("tray"), QStringLiteral("inbox") },
        { QStringLiteral("text.bubble"), QStringLiteral("message-square-text") },
        { QStringLiteral("text.bubble.fill"), QStringLiteral("message-square-text") },
        { QStringLiteral("info.circle.fill"), QStringLiteral("info") },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check") },
        { QStringLiteral("checkmark.circle"), QStringLiteral("circle-check") },
        { QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert") },
        { QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert") },
        { QStringLiteral("circle"), QStringLiteral("circle") },
        { QStringLiteral("arrow.left"), QStringLiteral("arrow-left") },
        { QStringLiteral("arrow.right"), QStringLiteral("arrow-right") },
        { QStringLiteral("hand.tap.fill"), QStringLiteral("pointer") },
        { QStringLiteral("hand.point.up.left"), QStringLiteral("pointer") },
        { QStringLiteral("text.quote"), QStringLiteral("quote") },
        { QStringLiteral("quote.bubble"), QStringLiteral("message-square-quote") },
        { QStringLiteral("checkmark.square"), QStringLiteral("square-check") },
        { QStringLiteral("checkmark.square.fill"), QStringLiteral("square-check") },
        { QStringLiteral("square"), QStringLiteral("square") },
        { QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal") },
        { QStringLiteral("slider.vertical.3"), QStringLiteral("sliders-vertical") },
        { QStringLiteral("slider.horizontal.below.rectangle"),
            QStringLiteral("sliders-horizontal") },
        { QStringLiteral("headphones"), QStringLiteral("headphones") },
        { QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw") },
        { QStringLiteral("video.fill"), QStringLiteral("video") },
        { QStringLiteral("video"), QStringLiteral("video") },
        { QStringLiteral("video.badge.checkmark"), QStringLiteral("video") },
        { QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("radio-tower") },
        { QStringLiteral("chart.bar"), QStringLiteral("chart-column") },
        { QStringLiteral("record.circle"), QStringLiteral("circle-dot") },
        { QStringLiteral("scope"), QStringLiteral("crosshair") },
        { QStringLiteral("trash"), QStringLiteral("trash-2") },
        { QStringLiteral("arrow.left.and.right.square"), QStringLiteral("move-horizontal") },
        { QStringLiteral("gearshape"), QStringLiteral("settings") },
        { QStringLiteral("sidebar.right"), QStringLiteral("panel-right") },
        { QStringLiteral("mic.badge.plus"), QStringLiteral("mic") },
        { QStringLiteral("mic.fill"), QStringLiteral("mic") },
        { QStringLiteral("mic"), QStringLiteral("mic") },
        { QStringLiteral("music.mic"), QStringLiteral("mic-vocal") },
        { QStringLiteral("lightbulb"), QStringLiteral("lightbulb") },
        { QStringLiteral("internaldrive"), QStringLiteral("hard-drive") },
        { QStringLiteral("percent"), QStringLiteral("percent") },
        { QStringLiteral("rectangle.portrait.on.rectangle.portrait"),
            QStringLiteral("rectangle-vertical") },
        { QStringLiteral("checkmark.seal"), QStringLiteral("badge-check") },
        { QStringLiteral("captions.bubble"), QStringLiteral("captions") },
        { QStringLiteral("scissors"), QStringLiteral("scissors") },
        { QStringLiteral("face.smiling"), QStringLiteral("smile") },
        { QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("audio-waveform") },
        { QStringLiteral("doc.text"), QStringLiteral("file-text") },
        { QStringLiteral("face.dashed"), QStringLiteral("scan-face") },
        { QStringLiteral("person.wave.2"), QStringLiteral("user-round") },
        { QStringLiteral("aspectratio"), QStringLiteral("ratio") },
        { QStringLiteral("plus.circle.fill"), QStringLiteral("circle-plus") },
        { QStringLiteral("rectangle.compress.vertical"), QStringLiteral("fold-vertical") },
        { QStringLiteral("bell.badge.fill"), QStringLiteral("bell-dot") },
        { QStringLiteral("clock.fill"), QStringLiteral("clock") },
        { QStringLiteral("megaphone.fill"), QStringLiteral("megaphone") },
        { QStringLiteral("square.and.pencil"), QStringLiteral("square-pen") },
        { QStringLiteral("person.2.fill"), QStringLiteral("users") },
        { QStringLiteral("doc.on.doc"), QStringLiteral("copy") },
        { QStringLiteral("dot.radiowaves.up.forward"), QStringLiteral("rss") },
        { QStringLiteral("play.circle.fill"), QStringLiteral("circle-play") },
        { QStringLiteral("person.badge.key.fill"), QStringLiteral("key-round") },
        { QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("log-out") },
        { QStringLiteral("waveform.badge.plus"), QStringLiteral("audio-waveform") },
        { QStringLiteral("tray.full.fill"), QStringLiteral("inbox") },
        { QStringLiteral("person.crop.rectangle"), QStringLiteral("square-user") },
        { QStringLiteral("iphone"), QStringLiteral("smartphone") },
        { QStringLiteral("wand.and.stars"), QStringLiteral("wand-sparkles") },
        { QStringLiteral("music.note"), QStringLiteral("music") },
        { QStringLiteral("textformat"), QStringLiteral("type") },
        { QStringLiteral("square.stack"), QStringLiteral("library") },
        { QStringLiteral("xmark"), QStringLiteral("x") },
        { QStringLiteral("xmark.circle"), QStringLiteral("circle-x") },
        { QStringLiteral("stop.fill"), QStringLiteral("square") },
        { QStringLiteral("play.fill"), QStringLiteral("play") },
        { QStringLiteral("pause.fill"), QStringLiteral("pause") },
        { QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo-2") },
        { QStringLiteral("arrow.uturn.forward"), QStringLiteral("redo-2") },
        { QStringLiteral("square.and.arrow.up"), QStringLiteral("share") },
        { QStringLiteral("square.and.arrow.up.circle.fill"), QStringLiteral("circle-arrow-up") },
        { QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("scan-search") },
        { QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search") },
        { QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw") },
        { QStringLiteral("scissors.badge.ellipsis"), QStringLiteral("scissors-line-dashed") },
        { QStringLiteral("waveform.badge.minus"), QStringLiteral("audio-waveform") },
        { QStringLiteral("music.note.list"), QStringLiteral("list-music") },
        { QStringLiteral("play.circle"), QStringLiteral("circle-play") },
        { QStringLiteral("stop.circle.fill"), QStringLiteral("circle-stop") },
        { QStringLiteral("bell"), QStringLiteral("bell") },
        { QStringLiteral("plus"), QStringLiteral("plus") },
        { QStringLiteral("folder"), QStringLiteral("folder-open") },
        { QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off") },
        { QStringLiteral("person.crop.circle.badge.exclamationmark"),
            QStringLiteral("user-round-exclamation-point") },
        { QStringLiteral("hourglass"), QStringLiteral("hourglass") },
        { QStringLiteral("pianokeys"), QStringLiteral("piano") },
        { QStringLiteral("person.badge.shield.checkmark"), QStringLiteral("shield-user") },
        { QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("circle-alert") },
        { QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x") },
        { QStringLiteral("waveform"), QStringLiteral("audio-waveform") },
        { QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("radio") },
        { QStringLiteral("waveform.badge.mic"), QStringLiteral("mic-vocal") },
        { QStringLiteral("person.crop.circle"), QStringLiteral("circle-user") },
        { QStringLiteral("ellipsis.circle"), QStringLiteral("ellipsis") },
        { QStringLiteral("record.circle.fill"), QStringLiteral("circle-dot") },
        { QStringLiteral("square.and.arrow.down"), QStringLiteral("download") },
        { QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("images") },
        { QStringLiteral("chevron.right"), QStringLiteral("chevron-right") },
        { QStringLiteral("progress"), QStringLiteral("loader") },
        { QStringLiteral("seal"), QStringLiteral("badge") },
        { QStringLiteral("seal.fill"), QStringLiteral("badge") },
        { QStringLiteral("bell.fill"), QStringLiteral("bell") },
        { QStringLiteral("play.fill"), QStringLiteral("play") },
        { QStringLiteral("square.stack.3d.up.slash"), QStringLiteral("layers") },
        { QStringLiteral("speaker.slash.fill"), QStringLiteral("volume-x") },
        { QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume-2") },
        { QStringLiteral("apple.logo"), QStringLiteral("apple") },
        { QStringLiteral("applelogo"), QStringLiteral("apple") },
        { QStringLiteral("largecircle.fill.circle"), QStringLiteral("circle-dot") },
        { QStringLiteral("chevron.right.circle"), QStringLiteral("circle-chevron-right") },
        { QStringLiteral("square.and.arrow.down.on.square"), QStringLiteral("import") },
        { QStringLiteral("person.badge.key"), QStringLiteral("key-round") },
        { QStringLiteral("list.bullet"), QStringLiteral("list") },
        { QStringLiteral("arrow.up.forward.app"), QStringLiteral("square-arrow-out-up-right") },
        { QStringLiteral("person.fill"), QStringLiteral("user") },
        { QStringLiteral("internaldrive.fill"), QStringLiteral("hard-drive") },
        { QStringLiteral("doc.text.fill"), QStringLiteral("file-text") },
        { QStringLiteral("hand.raised.fill"), QStringLiteral("hand") },
        { QStringLiteral("chart.bar.fill"), QStringLiteral("chart-column") },
        { QStringLiteral("chevron.left"), QStringLiteral("chevron-left") },
        { QStringLiteral("music.quarternote.3"), QStringLiteral("music-4") },
        { QStringLiteral("repeat"), QStringLiteral("repeat") },
    };
    return map;
}

} // namespace

// Resolves a symbol in two steps: first the table, then an icon file that bears the name itself.
// "trash" becomes "trash-2" through the table, while "trash-2" is no key and is accepted only if
// its file exists in the resources. An empty result means that neither step found an icon, and
// tintedSvg relies on that.
QString lucideName(const QString& symbol)
{
    // value gives an empty string for a missing key, so an empty entry in the table would count as
    // no entry. A found name is returned without looking for its file; if the file is absent,
    // tintedSvg fails when it opens it.
    const QString mapped = table().value(symbol);
    if (!mapped.isEmpty())
        return mapped;
    // Reached only for names that are not keys, so the table wins over a file of the same name:
    // "folder" gives "folder-open" even if there is an icon called "folder".
    if (QFile::exists(QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg")))
        return symbol;
    return {};
}

// Colours an icon by editing the SVG's text before it is parsed. This works only on what the file
// spells out: the colour goes where it says currentColor, and the alpha goes beside its
// stroke-width attributes. An icon added to the resources has to use both to follow the colour
// fully. The result is empty when the symbol is unknown or its file cannot be opened.
QByteArray tintedSvg(const QString& symbol, const QColor& color)
{
    const QString name = lucideName(symbol);
    if (name.isEmpty())
        return {};
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb writes the colour as "#rrggbb" without its alpha, so a translucent colour needs the
    // extra step below. Every currentColor in the file is replaced, so all parts that use it get
    // the same ink.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // An opaque colour needs no opacity attribute, and the SVG keeps its strokes as they are.
    if (color.alphaF() < 1.0) {
        // The new attribute is slipped in before stroke-width by replacing that attribute's start
        // with both. With an alpha of 0.5, stroke-width="2" becomes stroke-opacity="0.5"
        // stroke-width="2". The text must end in "stroke-width=" so that the value already in the
        // file still follows it.
        const QByteArray opacity = QByteArray("stroke-opacity=\"")
            + QByteArray::number(color.alphaF()) + QByteArray("\" stroke-width=");
        svg.replace("stroke-width=", opacity);
    }
    return svg;
}

// Returns the icon as a square of size logical pixels, rendered for the given pixel ratio. The
// cache is asked first; on a miss the SVG is tinted, rendered and stored. Callers get a copy that
// shares its pixels with the cached one, and painting on such a copy detaches it, so the cached
// image does not change.
QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    // Shared by all calls and not locked, so this function must stay on the GUI thread, where
    // QPixmap belongs anyway.
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels has to be in the key, or one caller would get another's
    // image. HexArgb keeps the alpha, so two inks that differ only in opacity get separate
    // entries. The ratio is there because 16 at ratio 2 and 32 at ratio 1 have equal pixel counts
    // but different logical sizes.
    const QString key = symbol + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
        + QString::number(size) + QLatin1Char('|') + QString::number(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    const QByteArray svg = tintedSvg(symbol, color);
    // A failure is returned before the insert and so is not cached: an unknown symbol is looked up
    // again on each call and takes no room.
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    // Device pixels, rounded to the nearest: size 15 at ratio 1.5 is 22.5 and gives 23. The lower
    // limit of 1 keeps a size of 0 from making a null pixmap that cannot be painted on.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    // A new pixmap's content is undefined, so it is cleared before the strokes are drawn; what
    // they leave open stays see-through.
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed and copied below; a pixmap
        // should not be shared while a painter is active on it.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Set after rendering, so the SVG fills the whole pixmap in device pixels. From here on 32
    // pixels at ratio 2 count as 16 logical ones, the size that drawSymbols reckons with when it
    // centres an icon.
    out.setDevicePixelRatio(devicePixelRatio);
    // A simple bound instead of tracking use: the cache grows to 513 entries, and the next miss
    // empties it and starts again with one. Pixmaps already handed out live on, since each copy
    // holds its own reference to the pixels.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, out);
    return out;
}

// Builds an icon that stays sharp on normal and high-density screens. For an unknown symbol both
// pixmaps are null; addPixmap ignores null pixmaps, so the result is a null icon that callers can
// test with isNull.
QIcon icon(const QString& symbol, const QColor& color, int size)
{
    QIcon result;
    // Size 20 adds pixmaps of 20 and 40 pixels, both 20 in logical size, and QIcon picks the one
    // that suits the screen. Both go through the cache, so building the same icon again renders
    // nothing while its entries last.
    for (qreal ratio : { 1.0, 2.0 })
        result.addPixmap(pixmap(symbol, color, size, ratio));
    return result;
}

} // namespace symbols
