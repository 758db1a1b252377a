/*
 * Checks the plain functions behind the design editor's property tabs: emphasis words, wipes,
 * person frames and face tracking. No window is opened; a test builds a small project or design in
 * memory, calls a rule and compares the result. Many tests come in pairs, where the _data slot
 * fills a table and the slot of the same name runs once per row, fetching columns by the names
 * given there. A column added in one half therefore has to be matched by type and name in the
 * other. No state is shared between tests, so they can run alone or in another order.
 */
#include "design_editor/EmphasisWords.h"
#include "design_editor/FaceTrackRules.h"
#include "design_editor/FocusFrameRules.h"
#include "design_editor/WipeRules.h"
#include "support/TestMain.h"

#include <limits>

// Lets a NormRect sit in a QTest table column, as the fit table needs. The macro has to stand at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(NormRect)

namespace {

// Derives the file name from the track name, so track "guest" has the file "guest.mp4"; the
// expected paths in trackingSource rely on this. The id is not set here, so tests that bind to a
// track read it back from the track they made.
VideoTrack track(const QString& name)
{
    VideoTrack t;
    t.name = name;
    t.fileName = name + QStringLiteral(".mp4");
    return t;
}

// Turns a rectangle into text so that one comparison covers all four numbers. Twelve significant
// digits hide the rounding in the last bits of a double, so a computed 0.28 still prints as
// "0.28", while a real difference such as 0.341796875 shows in full.
QString rectText(const NormRect& r)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.x, 0, 'g', 12)
        .arg(r.y, 0, 'g', 12)
        .arg(r.w, 0, 'g', 12)
        .arg(r.h, 0, 'g', 12);
}

} // namespace

class PropertyRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keyword emphasis

    void emphasisAdd_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("spaces around") << QStringList {} << " word " << QStringList { "word" };
        QTest::newRow("line breaks around") << QStringList {} << "\n word\t\n" << QStringList { "word" };
        // U+3000 is the full-width space of Japanese input, and trimming has to remove it as it
        // does ASCII spaces.
        QTest::newRow("ideographic space") << QStringList {} << QStringLiteral("\u3000語\u3000")
                                           << QStringList { QStringLiteral("語") };
        // Both spellings show the same word, once with the single character U+00E9 and once as e
        // plus the combining accent U+0301. They count as equal, and the spelling already in the
        // list stays.
        QTest::newRow("composed vs decomposed: one")
            << QStringList { QStringLiteral("Caf\u00E9") } << QStringLiteral("Cafe\u0301")
            << QStringList { QStringLiteral("Caf\u00E9") };
        QTest::newRow("case matters: two") << QStringList { "Cafe" } << "cafe"
                                           << QStringList { "Cafe", "cafe" };
        // The entry is trimmed before it is compared, so " b" meets the existing "b" and the list
        // stays as it was.
        QTest::newRow("duplicate") << QStringList { "a", "b" } << " b" << QStringList { "a", "b" };
        QTest::newRow("spaces only") << QStringList { "a" } << "   " << QStringList { "a" };
        QTest::newRow("appended at the end") << QStringList { "a" } << "z" << QStringList { "a", "z" };
    }
    void emphasisAdd()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, entry);
        QFETCH(QStringList, after);
        VideoDesign design;
        design.emphasisWords = listed;
        // The expected answer is derived from the table: adding is possible exactly when the list
        // would change. The question has to be asked before addEmphasisWord runs, since afterwards
        // the word is already listed.
        QCOMPARE(canAddEmphasisWord(design, entry), listed != after);
        addEmphasisWord(design, entry);
        QCOMPARE(QStringList(design.emphasisWords), after);
    }

    void emphasisButtonTrimsSpacesOnly_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("spaces only") << "  \t " << false;
        QTest::newRow("empty") << "" << false;
        // The button trims less than adding does: spaces and tabs go, but a line break stays and
        // counts as text. That is why "\n" enables the button, although addEmphasisWord strips
        // line breaks around a word.
        QTest::newRow("a line break") << "\n" << true;
        QTest::newRow("word") << " a " << true;
    }
    void emphasisButtonTrimsSpacesOnly()
    {
        QFETCH(QString, entry);
        QFETCH(bool, enabled);
        QCOMPARE(!emphasisEntryForButton(entry).isEmpty(), enabled);
    }

    void emphasisRemoveEveryEqualWord()
    {
        VideoDesign design;
        // Two entries equal the removed word, one composed and one decomposed, and both have to
        // go. "cafe" differs by case and accent and stays, and the survivors keep their order.
        design.emphasisWords = { QStringLiteral("Caf\u00E9"), QStringLiteral("x"),
            QStringLiteral("Cafe\u0301"), QStringLiteral("cafe") };
        removeEmphasisWord(design, QStringLiteral("Caf\u00E9"));
        QCOMPARE(QStringList(design.emphasisWords), (QStringList { "x", "cafe" }));
    }

    // Wipes and items

    void availableTracks_data()
    {
        QTest::addColumn<int>("tracks");
        // These are indexes into the generated tracks t0, t1, t2, so a 1 puts a wipe on t1.
        QTest::addColumn<QList<int>>("wipes");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("no video") << 0 << QList<int> {} << QStringList {};
        QTest::newRow("main only") << 1 << QList<int> {} << QStringList {};
        QTest::newRow("three, none used") << 3 << QList<int> {} << QStringList { "t1", "t2" };
        // t0 is the main picture and is not offered, and t1 already has a wipe, which leaves t2.
        QTest::newRow("three, wipe on the second") << 3 << QList<int> { 1 } << QStringList { "t2" };
        QTest::newRow("wipe on the main is not offered either")
            << 3 << QList<int> { 0 } << QStringList { "t1", "t2" };
    }
    void availableTracks()
    {
        QFETCH(int, tracks);
        QFETCH(QList<int>, wipes);
        QFETCH(QStringList, offered);
        PodProject p;
        for (int i = 0; i < tracks; ++i)
            p.videoTracks.append(track(QStringLiteral("t%1").arg(i)));
        // The tracks have to exist before this loop, because each wipe is built from the track at
        // that index.
        for (int w : wipes)
            p.videoDesign.videoOverlays.append(newWipeOverlay(p.videoTracks.at(w)));
        QStringList names;
        for (const VideoTrack& t : availableOverlayTracks(p))
            names.append(t.name);
        QCOMPARE(names, offered);
    }

    void newWipeDefaults()
    {
        const VideoTrack t = track(QStringLiteral("guest"));
        const VideoOverlay o = newWipeOverlay(t);
        QCOMPARE(o.videoTrackID, t.id);
        // The crop is the whole source picture, in fractions of its width and height.
        QCOMPARE(rectText(o.placement.crop), QStringLiteral("0,0,1,1"));
        // The right edge lies at 0.62 + 0.34 = 0.96, so the wipe sits near the top right corner
        // with a gap of 0.04 to the side and 0.06 above.
        QCOMPARE(rectText(o.placement.dest), QStringLiteral("0.62,0.06,0.34,0.34"));
        QCOMPARE(o.placement.cornerRadius, 0.08);
        QCOMPARE(o.placement.contain, false);
        QCOMPARE(o.opacity, 1.0);
        QCOMPARE(o.rotation, 0.0);
        // 36 characters is a UUID written with its four hyphens and without braces.
        QCOMPARE(o.id.size(), 36);
    }

    void overlayTitleFallsBack()
    {
        PodProject p;
        p.videoTracks = { track(QStringLiteral("main")), track(QStringLiteral("guest")) };
        const VideoOverlay o = newWipeOverlay(p.videoTracks.at(1));
        QCOMPARE(overlayTitle(p, o), QStringLiteral("guest"));
        // The overlay holds the track's id rather than its name, so once the track is gone the
        // lookup finds nothing and a general title takes over.
        p.videoTracks.removeAt(1);
        QCOMPARE(overlayTitle(p, o), QStringLiteral("映像"));
    }

    void rotationLabel_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        // The fraction is cut off towards zero and not rounded: 45.7 gives 45 and -12.3 gives -12.
        QTest::newRow("45.7") << 45.7 << "45°";
        QTest::newRow("-12.3") << -12.3 << "-12°";
        // Cutting -0.5 gives zero, which has to print without a minus sign.
        QTest::newRow("-0.5") << -0.5 << "0°";
        QTest::newRow("180") << 180.0 << "180°";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0°";
        // The label stops at 10 to the power of 15. A value like 1e300 fits no integer type, so it
        // has to be limited before any conversion to one.
        QTest::newRow("huge") << 1e300 << "1000000000000000°";
    }
    void rotationLabel()
    {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        QCOMPARE(rotationLabelText(degrees), text);
    }

    // Person frames

    void newFrameDefaults_data()
    {
        // The number of frames already present decides both defaults: the name uses it plus one,
        // and the speaker is taken at that index. With two speakers, an index of 2 is past the end
        // and the frame gets none.
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("speaker");
        QTest::newRow("first takes A") << 0 << "人物1" << "A";
        QTest::newRow("second takes B") << 1 << "人物2" << "B";
        QTest::newRow("third gets none") << 2 << "人物3" << "";
    }
    void newFrameDefaults()
    {
        QFETCH(int, existing);
        QFETCH(QString, name);
        QFETCH(QString, speaker);
        const FocusRegion r = newFocusRegion(existing, { QStringLiteral("A"), QStringLiteral("B") });
        QCOMPARE(r.name, name);
        QCOMPARE(r.speaker.value_or(QString()), speaker);
        // Needed beside the line above, where a missing speaker and an empty one would both read
        // as an empty string.
        QCOMPARE(r.speaker.has_value(), !speaker.isEmpty());
        // The start rectangle is centred: 0.28 + 0.44 / 2 and 0.24 + 0.52 / 2 are both 0.5.
        QCOMPARE(rectText(r.rect), QStringLiteral("0.28,0.24,0.44,0.52"));
        QVERIFY(!r.videoTrackID);
        QCOMPARE(r.shape, FocusShape::Wide);
        QVERIFY(!r.faceTrack);
    }

    void fit_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<NormRect>("rect");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("fitted");
        const NormRect fresh { 0.28, 0.24, 0.44, 0.52 };
        const NormRect wide { 0.28, 0.28, 0.44, 0.44 };
        // The width is kept and the height follows from the shape: 0.44 * (16/9) / (16/9) = 0.44.
        // The centre stays at y 0.5, so the top moves from 0.24 to 0.5 - 0.22 = 0.28.
        QTest::newRow("new frame on 1920x1080") << 1920.0 / 1080.0 << fresh << int(FocusShape::Wide)
                                                << "0.28,0.28,0.44,0.44";
        // Keeping the width would need a height of 0.44 * (16/9) / (9/16), about 1.39, which is
        // more than the picture. The height is held at 1, the width becomes (9/16) / (16/9) =
        // 0.31640625, and x is 0.5 minus half of that.
        QTest::newRow("then 9:16") << 1920.0 / 1080.0 << wide << int(FocusShape::Tall)
                                   << "0.341796875,0,0.31640625,1";
        // On a portrait picture the same wide shape is much flatter in fractions: 0.44 * 0.5625 /
        // (16/9) = 0.13921875.
        QTest::newRow("wide on a portrait camera")
            << 1080.0 / 1920.0 << fresh << int(FocusShape::Wide) << "0.28,0.430390625,0.44,0.13921875";
        // The size becomes 0.4 by 0.4 around the centre (1.1, 0.95), which reaches outside, so the
        // rectangle is pushed back until its right and bottom edges touch 1.
        QTest::newRow("kept inside at the edge") << 16.0 / 9.0 << NormRect { 0.9, 0.9, 0.4, 0.1 }
                                                 << int(FocusShape::Wide) << "0.6,0.6,0.4,0.4";
        // The width is limited to 1 first and the height is worked out from that. The top would
        // then be 0.1 - 0.158, below zero, and is moved to 0.
        QTest::newRow("wider than the picture") << 1080.0 / 1920.0 << NormRect { 0, 0, 1.5, 0.2 }
                                                << int(FocusShape::Wide) << "0,0,1,0.31640625";
    }
    void fit()
    {
        QFETCH(double, ratio);
        QFETCH(NormRect, rect);
        QFETCH(int, shape);
        QFETCH(QString, fitted);
        // The shape passes through the table as an int and is cast back here, so FocusShape needs
        // no metatype declaration like the one for NormRect.
        const std::optional<NormRect> r = fittedFocusRect(rect, FocusShape(shape), ratio);
        QVERIFY(r);
        QCOMPARE(rectText(*r), fitted);
    }

    void fitRefusesBadRatio()
    {
        const NormRect r { 0.28, 0.24, 0.44, 0.52 };
        QVERIFY(!fittedFocusRect(r, FocusShape::Wide, 0));
        QVERIFY(!fittedFocusRect(r, FocusShape::Wide, -1));
        // NaN fails every ordered comparison, so a test for "zero or less" alone would let it
        // through.
        QVERIFY(!fittedFocusRect(r, FocusShape::Wide, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(!fittedFocusRect(r, FocusShape::Wide, std::numeric_limits<double>::infinity()));
    }

    void cameraChoice_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("camera");
        QTest::newRow("no binding: main") << "none" << "main";
        QTest::newRow("bound to the guest") << "guest" << "guest";
        QTest::newRow("bound to a removed track: main") << "gone" << "main";
    }
    void cameraChoice()
    {
        QFETCH(QString, binding);
        QFETCH(QString, camera);
        PodProject p;
        p.videoTracks = { track(QStringLiteral("main")), track(QStringLiteral("guest")) };
        FocusRegion r;
        if (binding == QLatin1String("guest"))
            r.videoTrackID = p.videoTracks.at(1).id;
        else if (binding == QLatin1String("gone"))
            r.videoTrackID = QStringLiteral("00000000-0000-0000-0000-000000000001");
        QCOMPARE(focusRegionCamera(p, r)->name, camera);
        p.videoTracks.clear();
        // With no tracks there is nothing to fall back on and the result is empty, so a caller has
        // to check it before use.
        QVERIFY(!focusRegionCamera(p, r));
    }

    void statusLine_data()
    {
        QTest::addColumn<bool>("hasBlock");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("no block") << false << "" << "再生位置にブロックがありません";
        QTest::newRow("short") << true << "こんにちは" << "対象: 「こんにちは」";
        // One of these emoji takes two UTF-16 units. Cutting the QString at 18 units would leave
        // nine of them, while the rule keeps 18 whole characters.
        QTest::newRow("18 characters, not code units")
            << true << QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀")
            << QStringLiteral("対象: 「😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀」");
        // Here a visible character is two code points, so counting code points would also stop at
        // nine. The 18 that remain are 36 units long.
        QTest::newRow("combining marks stay whole")
            << true << QString(QStringLiteral("e\u0301")).repeated(20)
            << QStringLiteral("対象: 「") + QString(QStringLiteral("e\u0301")).repeated(18)
                + QStringLiteral("」");
    }
    void statusLine()
    {
        QFETCH(bool, hasBlock);
        QFETCH(QString, text);
        QFETCH(QString, status);
        // Stays empty for the first row, whose text column is therefore not looked at.
        std::optional<TranscriptBlock> block;
        if (hasBlock) {
            block.emplace();
            block->text = text;
        }
        QCOMPARE(focusAssignmentStatus(block), status);
    }

    void chipSelection()
    {
        const QString frame = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
        std::optional<TranscriptBlock> none;
        // The chip for "no frame" is passed as nullopt. It is selected when there is no block at
        // all as well as when the block has no frame.
        QVERIFY(focusChipSelected(none, std::nullopt));
        QVERIFY(!focusChipSelected(none, frame));
        TranscriptBlock b;
        QVERIFY(focusChipSelected(b, std::nullopt));
        QVERIFY(!focusChipSelected(b, frame));
        b.focusRegionID = frame;
        QVERIFY(!focusChipSelected(b, std::nullopt));
        QVERIFY(focusChipSelected(b, frame));
    }

    // Face tracking

    void keyframes_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<double>>("kept");
        // The offset is subtracted from the times: 1.5 becomes -0.5 and is dropped, 2.0 becomes
        // exactly 0 and is kept, 2.5 becomes 0.5.
        QTest::newRow("offset 2.0: 1.5 dropped, 2.5 → 0.5")
            << 2.0 << QList<double> { 1.5, 2.0, 2.5 } << QList<double> { 0.0, 0.5 };
        QTest::newRow("no offset") << 0.0 << QList<double> { 0, 0.5, 1 } << QList<double> { 0, 0.5, 1 };
        QTest::newRow("negative offset") << -1.0 << QList<double> { 0 } << QList<double> { 1 };
        QTest::newRow("all before the start") << 10.0 << QList<double> { 1, 2 } << QList<double> {};
    }
    void keyframes()
    {
        QFETCH(double, offset);
        QFETCH(QList<double>, times);
        QFETCH(QList<double>, kept);
        QList<FocusKeyframe> points;
        // The position is the same for all points, so the loop below can tell that shifting the
        // time leaves x and y alone.
        for (double t : times)
            points.append({ t, 0.25, 0.75 });
        QList<double> out;
        for (const FocusKeyframe& k : faceKeyframes(points, offset)) {
            QCOMPARE(k.x, 0.25);
            QCOMPARE(k.y, 0.75);
            out.append(k.t);
        }
        QCOMPARE(out, kept);
    }

    void storeAndClearTrack()
    {
        PodProject p;
        FocusRegion r;
        // The project gets a copy of r with the same id, so r.id finds the stored frame but r
        // itself does not change with it.
        p.videoDesign.focusRegions = { r };
        storeFaceTrack(p, r.id, { { 0, 0.5, 0.5 }, { 0.5, 0.6, 0.5 } });
        QCOMPARE(storedFaceTrackCount(p, r.id), std::optional<qsizetype>(2));
        QCOMPARE(faceTrackedLabel(37), QStringLiteral("顔に自動追従中(37点)"));
        storeFaceTrack(p, r.id, {}); // an empty result removes the track
        QVERIFY(!p.videoDesign.focusRegions.first().faceTrack);
        // Stored once more so that clearFaceTrack has something to remove.
        storeFaceTrack(p, r.id, { { 1, 0.5, 0.5 } });
        clearFaceTrack(p, r.id);
        QVERIFY(!p.videoDesign.focusRegions.first().faceTrack);
        // An id that matches no frame has to leave the whole project as it was, hence the
        // comparison with a full copy.
        const PodProject before = p;
        storeFaceTrack(p, QStringLiteral("gone"), { { 1, 0.5, 0.5 } });
        QCOMPARE(p, before);
    }

    void progressText_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.427") << 0.427 << "顔を解析中… 42%";
        // The percentage is cut and not rounded, so 0.999 does not yet claim 100%.
        QTest::newRow("0.999") << 0.999 << "顔を解析中… 99%";
        QTest::newRow("0") << 0.0 << "顔を解析中… 0%";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "顔を解析中… 0%";
    }
    void progressText()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(faceTrackingProgressText(progress), text);
    }

    void trackingSource_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("movie");
        QTest::newRow("main video") << "main" << "/pkg.quiltra/Video/main.mp4";
        QTest::newRow("its own camera") << "guest" << "/pkg.quiltra/Video/guest.mp4";
        QTest::newRow("never saved") << "unsaved" << "";
        QTest::newRow("no video") << "noVideo" << "";
        // The name is "../main.mp4", which would lead out of the package's Video folder, so no
        // source is given for it.
        QTest::newRow("file name with a separator") << "badName" << "";
    }
    void trackingSource()
    {
        QFETCH(QString, setup);
        QFETCH(QString, movie);
        PodProject p;
        p.videoTracks = { track(QStringLiteral("main")), track(QStringLiteral("guest")) };
        // Set in all rows, but it belongs to the guest track alone; the check at the end shows
        // that the offset comes from the chosen camera.
        p.videoTracks[1].offset = 2;
        FocusRegion r;
        if (setup == QLatin1String("guest"))
            r.videoTrackID = p.videoTracks.at(1).id;
        if (setup == QLatin1String("noVideo"))
            p.videoTracks.clear();
        if (setup == QLatin1String("badName"))
            p.videoTracks[0].fileName = QStringLiteral("../main.mp4");
        // Comes after the binding above, because the project takes a copy of the frame.
        p.videoDesign.focusRegions = { r };
        // An empty path stands for a project that was never saved and so has no package folder to
        // look in.
        const QString document = setup == QLatin1String("unsaved") ? QString() : QStringLiteral("/pkg.quiltra");
        const std::optional<FaceTrackingSource> source = faceTrackingSource(p, r.id, document);
        // A missing source is read as an empty path, so one text column covers both outcomes.
        QCOMPARE(source ? source->moviePath : QString(), movie);
        if (setup == QLatin1String("guest"))
            QCOMPARE(source->offsetSeconds, 2.0);
    }
};

QUILTRA_TEST_MAIN(PropertyRulesTest)
#include "tst_PropertyRules.moc"
