#include "model/VideoDesign.h"

#include "support/TestMain.h"

#include <QJsonDocument>

#include <functional>

namespace
{

QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonObject obj = QJsonDocument::fromJson(text, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text.constData());
    return obj;
}

const QString kTrack = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

using DesignCheck = std::function<bool(const VideoDesign&)>;

bool isFull(const LayerPlacement& p)
{
    return p == LayerPlacement();
}

FocusRegion regionFor(const char* speaker, const char* name)
{
    FocusRegion r;
    r.speaker = QString::fromUtf8(speaker);
    r.name = QString::fromUtf8(name);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(DesignCheck)

class TestVideoDesign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DesignCheck>("check");

        QTest::newRow("empty is the new design") << QByteArray(
            "{}") << DesignCheck([](const VideoDesign& d) {
            return d == VideoDesign() && !d.backgroundImageName && isFull(d.video)
                && d.telop == TelopStyle() && d.topicTitle == TopicTitleStyle()
                && d.focusMode == FocusMode::Off && d.focusTransition == FocusTransition::Smooth
                && d.emphasisColorHex == QStringLiteral("#FFE14D") && d.emphasisBold
                && d.emphasisScale == 1.3 && d.emphasisMotion == EmphasisMotion::None;
        });
        QTest::newRow("nulls are absent")
            << QByteArray(R"({"backgroundImageName":null,"video":null,"telop":null,)"
                          R"("foregroundItems":null,"emphasisBold":null,"focusMode":null})")
            << DesignCheck([](const VideoDesign& d) { return d == VideoDesign(); });
        QTest::newRow("emphasis bold false")
            << QByteArray(R"({"emphasisBold":false})")
            << DesignCheck([](const VideoDesign& d) { return !d.emphasisBold; });
        QTest::newRow("empty image name is kept")
            << QByteArray(R"({"frameImageName":""})")
            << DesignCheck([](const VideoDesign& d) { return d.frameImageName == QString(); });
        QTest::newRow("older scale 0.2 is raised to 0.4")
            << QByteArray(R"({"videoScale":0.2})") << DesignCheck([](const VideoDesign& d) {
                   LayerPlacement p;
                   p.dest = { 0.3, 0.3, 0.4, 0.4 };
                   return d.video == p;
               });
        QTest::newRow("older scale 1.5 is the full frame") << QByteArray(
            R"({"videoScale":1.5,"videoCornerRadius":3})") << DesignCheck([](const VideoDesign& d) {
            return d.video.dest == NormRect() && d.video.cornerRadius == 3;
        });
        QTest::newRow("older scale and radius")
            << QByteArray(R"({"videoScale":0.8,"videoCornerRadius":12})")
            << DesignCheck([](const VideoDesign& d) {
                   return qFuzzyCompare(d.video.dest.x, 0.1) && qFuzzyCompare(d.video.dest.y, 0.1)
                       && d.video.dest.w == 0.8 && d.video.dest.h == 0.8
                       && d.video.cornerRadius == 12 && !d.video.contain
                       && d.video.crop == NormRect();
               });
        QTest::newRow("older radius that is not a number")
            << QByteArray(R"({"videoScale":0.5,"videoCornerRadius":"round"})")
            << DesignCheck([](const VideoDesign& d) {
                   return d.video.cornerRadius == 0 && d.video.dest.w == 0.5;
               });
        QTest::newRow("older radius alone is ignored")
            << QByteArray(R"({"videoCornerRadius":12})")
            << DesignCheck([](const VideoDesign& d) { return isFull(d.video); });
        QTest::newRow("video wins over older keys")
            << QByteArray(R"({"video":{"contain":true},"videoScale":0.5})")
            << DesignCheck([](const VideoDesign& d) {
                   return d.video.contain && d.video.dest == NormRect();
               });
        QTest::newRow("foreground item without placement")
            << QByteArray(R"({"foregroundItems":[{"imageName":"logo.png"}]})")
            << DesignCheck([](const VideoDesign& d) {
                   const OverlayItem& item = d.foregroundItems.first();
                   return item.imageName == QStringLiteral("logo.png") && isFull(item.placement)
                       && item.opacity == 1 && item.rotation == 0 && item.id.size() == 36;
               });
        QTest::newRow("overlay without placement")
            << (QByteArray(R"({"videoOverlays":[{"videoTrackID":")") + kTrack.toLower().toLatin1()
                   + QByteArray(R"("}]})"))
            << DesignCheck([](const VideoDesign& d) {
                   const VideoOverlay& o = d.videoOverlays.first();
                   return o.videoTrackID == kTrack
                       && o.placement.dest == NormRect { 0.62, 0.06, 0.34, 0.34 }
                   && o.placement.cornerRadius == 0.08 && !o.placement.contain;
               });
        QTest::newRow("focus region from empty object")
            << QByteArray(R"({"focusRegions":[{}]})") << DesignCheck([](const VideoDesign& d) {
                   const FocusRegion& r = d.focusRegions.first();
                   return r.id.size() == 36 && r.name.isEmpty()
                       && r.rect == NormRect { 0.3, 0.25, 0.4, 0.5 } && !r.speaker
                       && !r.videoTrackID && r.shape == FocusShape::Wide && !r.faceTrack;
               });
        QTest::newRow("focus region with every field")
            << (QByteArray(
                    R"({"focusMode":"auto","focusTransition":"cut","focusRegions":[{)"
                    R"("id":"0a1b2c3d-0000-4000-8000-00000000000f","name":"左",)"
                    R"("rect":{"x":0,"y":0,"w":0.5,"h":1},"speaker":"佐藤","videoTrackID":")")
                   + kTrack.toLatin1()
                   + QByteArray(R"(","shape":"tall","faceTrack":[{"t":0,"x":0.2,"y":0.3}]}]})"))
            << DesignCheck([](const VideoDesign& d) {
                   const FocusRegion& r = d.focusRegions.first();
                   return d.focusMode == FocusMode::Auto
                       && d.focusTransition == FocusTransition::Cut
                       && r.id == QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F")
                       && r.speaker == QStringLiteral("佐藤") && r.videoTrackID == kTrack
                       && r.shape == FocusShape::Tall && r.faceTrack->size() == 1;
               });
        QTest::newRow("empty face track stays present") << QByteArray(
            R"({"focusRegions":[{"faceTrack":[]}]})") << DesignCheck([](const VideoDesign& d) {
            return d.focusRegions.first().faceTrack.has_value();
        });
        QTest::newRow("emphasis fields")
            << QByteArray(
                   R"({"emphasisWords":["大事","注意"],"emphasisMarker":true,)"
                   R"("emphasisMarkerGradient":true,"emphasisScale":2,"emphasisMotion":"bounce"})")
            << DesignCheck([](const VideoDesign& d) {
                   return d.emphasisWords
                       == QStringList { QStringLiteral("大事"), QStringLiteral("注意") }
                   && d.emphasisMarker && d.emphasisMarkerGradient && d.emphasisScale == 2
                       && d.emphasisMotion == EmphasisMotion::Bounce;
               });
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"watermark":"x"})")
            << DesignCheck([](const VideoDesign& d) { return d == VideoDesign(); });
    }

    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(DesignCheck, check);
        const VideoDesign design = VideoDesign::fromJson(parse(json));
        QVERIFY(check(design));
        // Read ids are kept, so a written design reads back equal.
        QCOMPARE(VideoDesign::fromJson(design.toJson()), design);
    }

    void readingFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");

        QTest::newRow("unknown focus mode")
            << QByteArray(R"({"focusMode":"manual"})") << "focusMode";
        QTest::newRow("capitalised transition")
            << QByteArray(R"({"focusTransition":"Cut"})") << "focusTransition";
        QTest::newRow("unknown emphasis motion")
            << QByteArray(R"({"emphasisMotion":"spin"})") << "emphasisMotion";
        QTest::newRow("older scale as text")
            << QByteArray(R"({"videoScale":"0.5"})") << "videoScale";
        QTest::newRow("rect without h")
            << QByteArray(R"({"video":{"dest":{"x":0,"y":0,"w":1}}})") << "h";
        QTest::newRow("rect value as text")
            << QByteArray(R"({"frame":{"crop":{"x":"0","y":0,"w":1,"h":1}}})") << "x";
        QTest::newRow("overlay without track")
            << QByteArray(R"({"videoOverlays":[{}]})") << "videoTrackID";
        QTest::newRow("overlay track not a UUID")
            << QByteArray(R"({"videoOverlays":[{"videoTrackID":"cam-1"}]})") << "videoTrackID";
        QTest::newRow("braced id") << QByteArray(
            R"({"foregroundItems":[{"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}]})")
                                   << "id";
        QTest::newRow("keyframe without t")
            << QByteArray(R"({"focusRegions":[{"faceTrack":[{"x":0,"y":0}]}]})") << "t";
        QTest::newRow("face track element not an object")
            << QByteArray(R"({"focusRegions":[{"faceTrack":[1]}]})") << "faceTrack";
        QTest::newRow("unknown shape")
            << QByteArray(R"({"focusRegions":[{"shape":"square"}]})") << "shape";
        QTest::newRow("speaker as number")
            << QByteArray(R"({"focusRegions":[{"speaker":1}]})") << "speaker";
        QTest::newRow("items not a list")
            << QByteArray(R"({"foregroundItems":{}})") << "foregroundItems";
        QTest::newRow("emphasis word not a text")
            << QByteArray(R"({"emphasisWords":["a",2]})") << "emphasisWords";
        QTest::newRow("bold as text") << QByteArray(R"({"emphasisBold":"yes"})") << "emphasisBold";
        QTest::newRow("opacity as text")
            << QByteArray(R"({"foregroundItems":[{"opacity":"1"}]})") << "opacity";
        QTest::newRow("caption style fails the design")
            << QByteArray(R"({"telop":{"fontScale":"big"}})") << "fontScale";
        QTest::newRow("chapter title fails the design")
            << QByteArray(R"({"topicTitle":{"position":"middle"}})") << "position";
        QTest::newRow("contain as number")
            << QByteArray(R"({"background":{"contain":0}})") << "contain";
    }

    void readingFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        try {
            VideoDesign::fromJson(parse(json));
            QFAIL("reading should fail");
        } catch (const DecodingError& e) {
            QCOMPARE(e.key(), key);
        }
    }

    void writing()
    {
        const QJsonObject empty = VideoDesign().toJson();
        QCOMPARE(empty.size(), 19);
        QVERIFY(!empty.contains(QStringLiteral("backgroundImageName")));
        QVERIFY(!empty.contains(QStringLiteral("frameImageName")));
        QVERIFY(empty.value(QStringLiteral("foregroundItems")).isArray());
        QVERIFY(empty.value(QStringLiteral("emphasisWords")).isArray());

        const QJsonObject older = VideoDesign::fromJson(parse(R"({"videoScale":0.5})")).toJson();
        QVERIFY(!older.contains(QStringLiteral("videoScale")));
        QVERIFY(!older.contains(QStringLiteral("videoCornerRadius")));
        QCOMPARE(older.value(QStringLiteral("video"))
                     .toObject()
                     .value(QStringLiteral("dest"))
                     .toObject(),
            parse(R"({"x":0.25,"y":0.25,"w":0.5,"h":0.5})"));

        FocusRegion region;
        const QJsonObject regionJson = region.toJson();
        QVERIFY(!regionJson.contains(QStringLiteral("speaker")));
        QVERIFY(!regionJson.contains(QStringLiteral("faceTrack")));
        QCOMPARE(regionJson.value(QStringLiteral("id")).toString(), region.id);
        QCOMPARE(region.id, region.id.toUpper());
    }

    void writingRefusesNonFiniteNumbers()
    {
        VideoDesign d;
        OverlayItem item;
        item.rotation = qInf();
        d.foregroundItems.append(item);
        QVERIFY_THROWS_EXCEPTION(EncodingError, d.toJson());
        VideoDesign scaled;
        scaled.emphasisScale = qQNaN();
        QVERIFY_THROWS_EXCEPTION(EncodingError, scaled.toJson());
    }

    void newRecordsAndIds()
    {
        const OverlayItem item;
        QCOMPARE(item.placement.dest, (NormRect { 0.34, 0.34, 0.32, 0.32 }));
        QVERIFY(item.placement.contain);
        QCOMPARE(item.placement.crop, NormRect());
        QVERIFY(OverlayItem().id != OverlayItem().id);

        const QJsonObject noId = parse(R"({"name":"x"})");
        QVERIFY(FocusRegion::fromJson(noId).id != FocusRegion::fromJson(noId).id);

        const VideoOverlay overlay;
        QCOMPARE(overlay.placement.dest, (NormRect { 0.62, 0.06, 0.34, 0.34 }));
        QCOMPARE(overlay.placement.cornerRadius, 0.08);
    }

    void compositing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("needed");

        QTest::newRow("default design") << QByteArray("{}") << false;
        QTest::newRow("empty background name")
            << QByteArray(R"({"backgroundImageName":""})") << true;
        QTest::newRow("frame image") << QByteArray(R"({"frameImageName":"f.png"})") << true;
        QTest::newRow("dest x 0.001")
            << QByteArray(R"({"video":{"dest":{"x":0.001,"y":0,"w":1,"h":1}}})") << true;
        QTest::newRow("dest x 0.0005")
            << QByteArray(R"({"video":{"dest":{"x":0.0005,"y":0,"w":1,"h":1}}})") << false;
        QTest::newRow("crop w 0.999")
            << QByteArray(R"({"video":{"crop":{"x":0,"y":0,"w":0.999,"h":1}}})") << true;
        QTest::newRow("crop h 0.9995")
            << QByteArray(R"({"video":{"crop":{"x":0,"y":0,"w":1,"h":0.9995}}})") << false;
        QTest::newRow("video corner 0.001")
            << QByteArray(R"({"video":{"cornerRadius":0.001}})") << true;
        QTest::newRow("video corner 0.0009")
            << QByteArray(R"({"video":{"cornerRadius":0.0009}})") << false;
        QTest::newRow("video contained") << QByteArray(R"({"video":{"contain":true}})") << true;
        QTest::newRow("background placement alone")
            << QByteArray(R"({"background":{"dest":{"x":0.5,"y":0,"w":0.5,"h":1}}})") << false;
        QTest::newRow("chapter titles on")
            << QByteArray(R"({"topicTitle":{"enabled":true}})") << true;
        QTest::newRow("foreground item") << QByteArray(R"({"foregroundItems":[{}]})") << true;
        QTest::newRow("wipe") << (QByteArray(R"({"videoOverlays":[{"videoTrackID":")")
            + kTrack.toLatin1() + QByteArray(R"("}]})"))
                              << true;
        QTest::newRow("auto focus without regions")
            << QByteArray(R"({"focusMode":"auto"})") << false;
        QTest::newRow("regions with focus off") << QByteArray(R"({"focusRegions":[{}]})") << false;
        QTest::newRow("auto focus with a region")
            << QByteArray(R"({"focusMode":"auto","focusRegions":[{}]})") << true;
        QTest::newRow("animated captions alone")
            << QByteArray(R"({"telop":{"karaoke":true}})") << false;
    }

    void compositing()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, needed);
        QCOMPARE(VideoDesign::fromJson(parse(json)).needsCompositing(), needed);
    }

    void focusRegionForSpeaker()
    {
        VideoDesign d;
        d.focusRegions = { regionFor("", "empty"), regionFor("佐藤", "first"),
            regionFor("佐藤", "second"), regionFor("田中", "third") };
        FocusRegion unnamed;
        d.focusRegions.prepend(unnamed);

        QVERIFY(!d.focusRegion(QString()));
        QVERIFY(!d.focusRegion(std::nullopt));
        QCOMPARE(d.focusRegion(QStringLiteral("佐藤"))->name, QStringLiteral("first"));
        QCOMPARE(d.focusRegion(QStringLiteral("田中"))->name, QStringLiteral("third"));
        QVERIFY(!d.focusRegion(QStringLiteral("鈴木")));
    }

    void faceTrack_data()
    {
        QTest::addColumn<QList<FocusKeyframe>>("track");
        QTest::addColumn<double>("t");
        QTest::addColumn<QPointF>("point");

        const QList<FocusKeyframe> two { { 0, 0.2, 0.2 }, { 2, 0.6, 0.4 } };
        QTest::newRow("empty track") << QList<FocusKeyframe>() << 1.0 << QPointF(0.5, 0.5);
        QTest::newRow("between") << two << 1.0 << QPointF(0.4, 0.3);
        QTest::newRow("before the first") << two << -5.0 << QPointF(0.2, 0.2);
        QTest::newRow("after the last") << two << 9.0 << QPointF(0.6, 0.4);
        QTest::newRow("on a keyframe") << two << 2.0 << QPointF(0.6, 0.4);
        const QList<FocusKeyframe> close { { 0, 0, 0 }, { 0.0005, 1, 1 } };
        QTest::newRow("keyframes closer than the divisor")
            << close << 0.00025 << QPointF(0.25, 0.25);
        const QList<FocusKeyframe> three { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 1, 1 } };
        QTest::newRow("second segment") << three << 1.5 << QPointF(1, 0.5);
        const QList<FocusKeyframe> unordered { { 0, 0, 0 }, { 5, 0.9, 0.9 }, { 1, 0.3, 0.3 },
            { 10, 0.7, 0.1 } };
        QTest::newRow("out of order uses the first later keyframe")
            << unordered << 2.5 << QPointF(0.45, 0.45);
        QTest::newRow("time not a number gives the last") << two << qQNaN() << QPointF(0.6, 0.4);
    }

    void faceTrack()
    {
        QFETCH(QList<FocusKeyframe>, track);
        QFETCH(double, t);
        QFETCH(QPointF, point);
        const QPointF got = sampleFaceTrack(track, t);
        QVERIFY2(qAbs(got.x() - point.x()) < 1e-9 && qAbs(got.y() - point.y()) < 1e-9,
            qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
    }

    void regionFollowsFace()
    {
        FocusRegion r;
        r.rect = { 0.1, 0.2, 0.4, 0.5 };
        QCOMPARE(r.rectAt(3), r.rect);
        r.faceTrack = QList<FocusKeyframe>();
        QCOMPARE(r.rectAt(3), r.rect);

        r.faceTrack = QList<FocusKeyframe> { { 0, 0.9, 0.1 } };
        const NormRect atEdge = r.rectAt(0);
        QVERIFY(qFuzzyCompare(atEdge.x, 0.6));
        QCOMPARE(atEdge.y, 0.0);
        QCOMPARE(atEdge.w, 0.4);
        QCOMPARE(atEdge.h, 0.5);

        r.faceTrack = QList<FocusKeyframe> { { 0, 0.5, 0.5 } };
        const NormRect centred = r.rectAt(0);
        QVERIFY(qFuzzyCompare(centred.x, 0.3));
        QVERIFY(qFuzzyCompare(centred.y, 0.25));

        // Wider than the picture: the upper bound wins.
        r.rect = { 0, 0, 1.2, 0.5 };
        QVERIFY(qFuzzyCompare(r.rectAt(0).x + 1, 0.8));
    }
};

QUILTRA_TEST_MAIN(TestVideoDesign)
#include "tst_VideoDesign.moc"
