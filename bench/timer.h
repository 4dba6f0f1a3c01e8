#pragma once

#include <time.h>

namespace paper::bench {

// Times a figure by the wall clock, or by the processor time the process used (its page
// faults included), which a busy machine disturbs much less: --clock cpu.
class Timer {
public:
    static void useProcessorTime(bool on) {
        clock() = on ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
    }
    static bool processorTime() { return clock() == CLOCK_PROCESS_CPUTIME_ID; }

    Timer() { restart(); }
    void restart() { m_start = now(); }
    double ms() const { return (now() - m_start) / 1e6; }

private:
    static clockid_t& clock() {
        static clockid_t id = CLOCK_MONOTONIC;
        return id;
    }
    static double now() {
        timespec t;
        clock_gettime(clock(), &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    double m_start = 0;
};

}  // namespace paper::bench
