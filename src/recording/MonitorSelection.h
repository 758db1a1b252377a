#pragma once

// What the headphone monitor plays: nothing, one input channel through its strip
// (centred, without the master gain), or the whole mix.
class MonitorSelection final
{
public:
    static MonitorSelection off() { return MonitorSelection(kOff); }
    static MonitorSelection mix() { return MonitorSelection(kMix); }
    static MonitorSelection single(int channel)
    {
        return MonitorSelection(channel < 0 ? kOff : channel);
    }

    bool isOff() const { return m_code == kOff; }
    bool isMix() const { return m_code == kMix; }
    bool isSingle() const { return m_code >= 0; }
    int channel() const { return m_code; } // single only

    // A compact form that fits an atomic for the writer thread.
    int code() const { return m_code; }
    static MonitorSelection fromCode(int code)
    {
        return MonitorSelection(code < kMix ? kOff : code);
    }

    bool operator==(const MonitorSelection&) const = default;

private:
    static constexpr int kOff = -2;
    static constexpr int kMix = -1;
    explicit MonitorSelection(int code)
        : m_code(code)
    {
    }
    int m_code = kOff;
};
