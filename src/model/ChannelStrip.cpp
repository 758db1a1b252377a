#include "model/ChannelStrip.h"

#include "model/Json.h"

ChannelStrip ChannelStrip::defaultStrip(int index, int channelCount)
{
    ChannelStrip s;
    s.index = index;
    s.name = QStringLiteral("CH ") + QString::number(index + 1);
    if (channelCount == 12) {
        // A 12-channel desk: four microphones, then line inputs and the main bus.
        if (index < 4) {
            s.name = QStringLiteral("Mic ") + QString::number(index + 1);
        } else if (index == 10) {
            s.name = QStringLiteral("Main L");
            s.pan = -1;
            s.isMuted = true;
        } else if (index == 11) {
            s.name = QStringLiteral("Main R");
            s.pan = 1;
            s.isMuted = true;
        } else {
            s.isMuted = true;
        }
    } else if (channelCount == 2 && (index == 0 || index == 1)) {
        s.name = index == 0 ? QStringLiteral("L") : QStringLiteral("R");
        s.pan = index == 0 ? -1 : 1;
    }
    return s;
}

QList<ChannelStrip> ChannelStrip::defaultStrips(int count)
{
    QList<ChannelStrip> strips;
    for (int i = 0; i < count; ++i)
        strips.append(defaultStrip(i, count));
    return strips;
}

ChannelStrip ChannelStrip::fromJson(const QJsonObject& obj)
{
    ChannelStrip s;
    s.index = json::requireInt32(obj, QStringLiteral("index"));
    s.name = json::requireString(obj, QStringLiteral("name"));
    s.trim = json::optionalDouble(obj, QStringLiteral("trim"), 1);
    s.gain = json::optionalDouble(obj, QStringLiteral("gain"), 1);
    s.pan = json::optionalDouble(obj, QStringLiteral("pan"), 0);
    s.isMuted = json::optionalBool(obj, QStringLiteral("isMuted"), false);
    s.isSolo = json::optionalBool(obj, QStringLiteral("isSolo"), false);
    s.eqBass = json::optionalDouble(obj, QStringLiteral("eqBass"), 0);
    s.eqMid = json::optionalDouble(obj, QStringLiteral("eqMid"), 0);
    s.eqTreble = json::optionalDouble(obj, QStringLiteral("eqTreble"), 0);
    s.denoiseAmount = json::optionalDoubleIfPresent(obj, QStringLiteral("denoiseAmount"));
    return s;
}

QJsonObject ChannelStrip::toJson() const
{
    QJsonObject o {
        { QStringLiteral("index"), index },
        { QStringLiteral("name"), name },
        { QStringLiteral("trim"), json::number(trim, QStringLiteral("trim")) },
        { QStringLiteral("gain"), json::number(gain, QStringLiteral("gain")) },
        { QStringLiteral("pan"), json::number(pan, QStringLiteral("pan")) },
        { QStringLiteral("isMuted"), isMuted },
        { QStringLiteral("isSolo"), isSolo },
        { QStringLiteral("eqBass"), json::number(eqBass, QStringLiteral("eqBass")) },
        { QStringLiteral("eqMid"), json::number(eqMid, QStringLiteral("eqMid")) },
        { QStringLiteral("eqTreble"), json::number(eqTreble, QStringLiteral("eqTreble")) },
    };
    if (denoiseAmount)
        o.insert(QStringLiteral("denoiseAmount"),
            json::number(*denoiseAmount, QStringLiteral("denoiseAmount")));
    return o;
}
