#pragma once
// phTimer: wall-clock milliseconds since construction or the last Reset, from
// the time of day. Any thread (each timer used by one thread at a time).

class phTimer {
public:
    phTimer();
    void Reset();
    float GetMilliseconds() const;

private:
    double m_startSeconds;
    double m_startMicroseconds;
};
