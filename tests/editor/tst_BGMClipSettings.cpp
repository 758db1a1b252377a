#include "editor/lanes/BGMClipSettingsView.h"
#include "editor/lanes/FadeTriangle.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace
{

struct Sent {
    BGMClip clip;
    bool commit = false;
};

BGMClip looping90()
{
    BGMClip c;
    c.name = QStringLiteral("夜のテーマ");
    c.duration = 90;
    c.sourceDuration = 60;
    c.loops = true;
    c.gain = 0.35;
    c.fadeIn = 2;
    c.fadeOut = 3;
    c.duckAmount = 0.7;
    return c;
}

// The settings over one clip, with what they sent.
struct Settings {
    QList<Sent> sent;
    int deletes = 0;
    int dismissals = 0;
    QStringList order;
    BGMClipSettingsView view;

    explicit Settings(const BGMClip& clip = looping90())
        : view(
            clip,
            [this](const BGMClip& c, bool commit) {
                sent.append({ c, commit });
            },
            [this] {
                ++deletes;
                order.append(QStringLiteral("delete"));
            })
    {
        view.dismiss = [this] {
            ++dismissals;
            order.append(QStringLiteral("dismiss"));
        };
        view.show();
    }
    QSlider* slider(const char* name) const
    {
        return view.findChild<QSlider*>(QLatin1String(name));
    }
    QString text(const char* name) const
    {
        return view.findChild<QLabel*>(QLatin1String(name))->text();
    }
};

} // namespace

class BGMClipSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("gain 1") << "gain" << 1.0 << "100%";
        QTest::newRow("gain 0.999") << "gain" << 0.999 << "99%";
        QTest::newRow("gain 0.004") << "gain" << 0.004 << "0%";
        QTest::newRow("gain 0.8") << "gain" << 0.8 << "80%";
        QTest::newRow("gain huge stored value") << "gain" << 1e300 << "1000000000000000%";
        QTest::newRow("duck 0") << "duck" << 0.0 << "オフ";
        QTest::newRow("duck 0.009") << "duck" << 0.009 << "オフ";
        QTest::newRow("duck 0.01") << "duck" << 0.01 << "1%";
        QTest::newRow("duck 1") << "duck" << 1.0 << "100%";
        QTest::newRow("duck huge") << "duck" << 1e19 << "1000000000000000%";
        QTest::newRow("length 29.6") << "length" << 29.6 << "30 秒";
        QTest::newRow("fade 1.26") << "fade" << 1.26 << "1.3秒";
        QTest::newRow("fade 1.5") << "fade" << 1.5 << "1.5秒";
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        const QString got = kind == "gain" ? BGMClipSettingsView::gainText(value)
            : kind == "duck"               ? BGMClipSettingsView::duckText(value)
            : kind == "length"             ? BGMClipSettingsView::lengthText(value)
                                           : BGMClipSettingsView::fadeText(value);
        QCOMPARE(got, text);
    }

    void openingAndClosingSendsNothing()
    {
        Settings s;
        QCOMPARE(s.text("gainText"), QStringLiteral("35%"));
        QCOMPARE(s.text("clipLength"), QStringLiteral("90 秒"));
        QCOMPARE(s.text("duckText"), QStringLiteral("70%"));
        s.view.close();
        QVERIFY(s.sent.isEmpty());
    }

    void pressAndReleaseWithoutMovingSendsNothingFirst()
    {
        Settings s;
        QSlider* gain = s.slider("gainSlider");
        QTest::mousePress(gain, Qt::LeftButton, {}, gain->rect().center());
        QTest::mouseRelease(gain, Qt::LeftButton, {}, gain->rect().center());
        // A press on the handle itself moves nothing; a press off it jumps a page and
        // is a whole gesture. Either way at most one live and one commit.
        QVERIFY(s.sent.size() == 0 || (s.sent.size() == 2 && s.sent[1].commit));
        s.sent.clear();
        s.view.endSliderDrag();
        // After an earlier edit, a release sends one commit with unchanged values.
        s.view.writeValue(BGMClipSettingsView::Field::fadeIn, 4);
        s.sent.clear();
        s.view.endSliderDrag();
        QCOMPARE(s.sent.size(), 1);
        QVERIFY(s.sent[0].commit);
        QCOMPARE(s.sent[0].clip.fadeIn, 4.0);
    }

    void dragSendsLiveValuesThenOneCommit()
    {
        Settings s;
        const QString id = s.view.current().id;
        QSlider* gain = s.slider("gainSlider");
        gain->setSliderDown(true);
        gain->setSliderPosition(5000);
        gain->setSliderPosition(8000);
        QCOMPARE(s.sent.size(), 2);
        QVERIFY(!s.sent[0].commit && !s.sent[1].commit);
        QCOMPARE(s.sent[0].clip.gain, 0.5);
        QCOMPARE(s.text("gainText"), QStringLiteral("80%"));
        gain->setSliderDown(false);
        QCOMPARE(s.sent.size(), 3);
        QVERIFY(s.sent[2].commit);
        QCOMPARE(s.sent[2].clip.gain, 0.8);
        // Every update is the whole clip with its own id.
        QCOMPARE(s.sent[2].clip.id, id);
        QCOMPARE(s.sent[2].clip.duration, 90.0);
        QCOMPARE(s.sent[2].clip.fadeOut, 3.0);
    }

    void keysAreWholeGestures()
    {
        Settings s;
        QSlider* fade = s.slider("fadeOutSlider");
        fade->setFocus();
        QTest::keyClick(fade, Qt::Key_Right);
        QCOMPARE(s.sent.size(), 2);
        QVERIFY(!s.sent[0].commit);
        QVERIFY(s.sent[1].commit);
        QVERIFY(s.sent[1].clip.fadeOut > 3.0);
    }

    void loopOffClampsTheLength()
    {
        Settings s;
        s.view.setLoops(false);
        QCOMPARE(s.sent.size(), 1);
        QVERIFY(s.sent[0].commit);
        QVERIFY(!s.sent[0].clip.loops);
        QCOMPARE(s.sent[0].clip.duration, 60.0);
        QCOMPARE(s.text("clipLength"), QStringLiteral("60 秒"));
        s.view.setLoops(true);
        QCOMPARE(s.sent.size(), 2);
        QCOMPARE(s.sent[1].clip.duration, 60.0);

        BGMClip shorter = looping90();
        shorter.duration = 30;
        Settings t(shorter);
        t.view.setLoops(false);
        QCOMPARE(t.sent[0].clip.duration, 30.0);
    }

    void muteSwapsAndCommitsEachPress()
    {
        Settings s;
        auto* mute = s.view.findChild<QToolButton*>(QStringLiteral("muteClip"));
        QCOMPARE(mute->text(), QStringLiteral("ミュート"));
        mute->click();
        QCOMPARE(mute->text(), QStringLiteral("ミュート解除"));
        mute->click();
        QCOMPARE(mute->text(), QStringLiteral("ミュート"));
        QCOMPARE(s.sent.size(), 2);
        QVERIFY(s.sent[0].commit && s.sent[0].clip.isMuted);
        QVERIFY(s.sent[1].commit && !s.sent[1].clip.isMuted);
    }

    void deleteDismissesFirst()
    {
        Settings s;
        s.view.writeValue(BGMClipSettingsView::Field::gain, 0.1);
        s.sent.clear();
        s.view.findChild<QToolButton*>(QStringLiteral("deleteClip"))->click();
        QCOMPARE(s.order, (QStringList { QStringLiteral("dismiss"), QStringLiteral("delete") }));
        QVERIFY(s.sent.isEmpty());
    }

    void titleKeepsTheClipsName()
    {
        Settings s;
        BGMClip renamed = looping90();
        renamed.name = QStringLiteral("別名");
        s.view.writeValue(BGMClipSettingsView::Field::duckAmount, 0.005);
        QCOMPARE(s.text("duckText"), QStringLiteral("オフ"));
        QCOMPARE(s.sent.last().clip.duckAmount, 0.005);
        s.view.setClip(renamed);
        QCOMPARE(
            s.view.findChild<QLabel*>(QStringLiteral("clipName"))->text(), QStringLiteral("別名"));
        // The draft is what the controls show now, not the lane's clip.
        QCOMPARE(s.view.current().duckAmount, 0.005);
    }

    void fadeTriangles_data()
    {
        QTest::addColumn<double>("fade");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("natural");
        QTest::addColumn<double>("width");
        QTest::newRow("0.01 s draws nothing") << 0.01 << 30.0 << 300.0 << 0.0;
        QTest::newRow("a tenth of the clip") << 3.0 << 30.0 << 300.0 << 30.0;
        QTest::newRow("longer than the clip: half the bar") << 60.0 << 30.0 << 300.0 << 150.0;
        QTest::newRow("narrow bar: at most 14") << 30.0 << 30.0 << 20.0 << 14.0;
        QTest::newRow("narrow bar, short fade") << 1.0 << 30.0 << 20.0 << 28.0 / 30;
    }
    void fadeTriangles()
    {
        QFETCH(double, fade);
        QFETCH(double, duration);
        QFETCH(double, natural);
        QFETCH(double, width);
        QCOMPARE(FadeTriangle::width(fade, duration, natural), width);
        const QPainterPath up = FadeTriangle::path(QRectF(0, 0, 10, 30), true);
        QVERIFY(up.contains(QPointF(9, 28)));
        QVERIFY(!up.contains(QPointF(1, 2)));
        const QPainterPath down = FadeTriangle::path(QRectF(0, 0, 10, 30), false);
        QVERIFY(down.contains(QPointF(1, 28)));
        QVERIFY(!down.contains(QPointF(9, 2)));
    }
};

QUILTRA_TEST_MAIN(BGMClipSettingsTest)
#include "tst_BGMClipSettings.moc"
