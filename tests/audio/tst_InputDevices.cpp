/*
 * Queries the capture device list against test devices, one of which takes its input from a raw
 * file. initTestCase writes that file and registers the devices, and Qt Test runs it before the
 * other slots, which all query what it set up. The slots share the file through m_raw; the last
 * one moves it away for a moment and puts it back.
 */
#include "audio/InputDevices.h"
#include "platform/AudioDevices.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

class TestInputDevices : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_raw;

    // Takes a new listing on each call, so a device that comes or goes between two calls shows up.
    // Gives the first match, or nullopt if the name is absent.
    static std::optional<AudioInputDevice> named(const QString& name)
    {
        for (const AudioInputDevice& d : listInputDevices())
            if (d.name == name)
                return d;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(m_raw, 2.0));
        fixtures::useTestAudioDevices(m_raw);
    }

    void captureDevicesAreListedAndPlaybackOnlyAreNot()
    {
        const auto mic = named(fixtures::kTestCaptureDevice);
        QVERIFY(mic);
        QVERIFY(mic->channels >= fixtures::kTestCaptureChannels);
        QVERIFY(!named(fixtures::kTestPlaybackOnlyDevice));
        for (const AudioInputDevice& d : listInputDevices()) {
            QVERIFY(d.channels > 0);
            QVERIFY(d.id != 0);
            QVERIFY(!d.name.isEmpty());
        }
    }

    void idsAreStableAcrossQueries()
    {
        const auto first = listInputDevices();
        const auto second = listInputDevices();
        QCOMPARE(first, second);
        const auto mic = named(fixtures::kTestCaptureDevice);
        QVERIFY(mic);
        QCOMPARE(mic->id, AudioDevices::stableId(QStringLiteral("ALSA"), mic->name));
        QVERIFY(AudioDevices::stableId(QStringLiteral("ALSA"), QStringLiteral("a"))
                != AudioDevices::stableId(QStringLiteral("ALSA"), QStringLiteral("b")));
    }

    void defaultInputIsOneOfTheList()
    {
        const auto id = defaultInputDeviceID();
        QVERIFY(id);
        bool found = false;
        for (const AudioInputDevice& d : listInputDevices())
            found = found || d.id == *id;
        QVERIFY(found);
    }

    // Without its input file the capture device has no inputs, so it is not offered.
    void deviceWithoutInputIsLeftOut()
    {
        QVERIFY(QFile::rename(m_raw, m_raw + QStringLiteral(".away")));
        // The answer is kept until the file is back in place. A failing QVERIFY returns from the
        // slot at once, so checking here would leave the file renamed.
        const bool listed = named(fixtures::kTestCaptureDevice).has_value();
        QVERIFY(QFile::rename(m_raw + QStringLiteral(".away"), m_raw));
        QVERIFY(!listed);
    }
};

QUILTRA_TEST_MAIN(TestInputDevices)
#include "tst_InputDevices.moc"
