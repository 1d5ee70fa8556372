#pragma once
// Wakes the streaming thread. post() is a semaphore post: no lock, safe from the
// device callback. The streaming thread sleeps in wait() (no polling) while there is
// nothing to do, or in waitFor() while the device runs, to notice a lost device.

#include <cerrno>
#include <ctime>
#include <semaphore.h>

namespace hwsound::detail {

class WakeSignal {
public:
    WakeSignal() { sem_init(&sem_, 0, 0); }
    ~WakeSignal() { sem_destroy(&sem_); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, including the audio callback.
    void post()
    {
        int value = 0;
        // One pending wake is enough; keep the count from growing without bound.
        if (sem_getvalue(&sem_, &value) == 0 && value > 0)
            return;
        sem_post(&sem_);
    }

    // Streaming thread: sleeps until posted, then takes every pending post.
    void wait()
    {
        while (sem_wait(&sem_) != 0 && errno == EINTR) {
        }
        drain();
    }

    // Streaming thread: as wait(), but gives up after `milliseconds`. The deadline is
    // on the monotonic clock: a wall clock set back (NTP, a resume, the user) must not
    // stretch the wait, which would leave a lost device unnoticed that long.
    void waitFor(int milliseconds)
    {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (sem_clockwait(&sem_, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
        }
        drain();
    }

private:
    void drain()
    {
        while (sem_trywait(&sem_) == 0) {
        }
    }

    sem_t sem_;
};

} // namespace hwsound::detail
