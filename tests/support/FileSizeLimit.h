#pragma once

#include "platform/AtomicFile.h"

#include <sys/resource.h>

// While one of these is on, no file of the process can grow past 16 bytes, as when the disk has no
// room left: writes fail with EFBIG instead of the process being stopped by SIGXFSZ. The limit goes
// back to what it was at lift() or at the end of the scope, also when a check returns early.
class FileSizeLimit {
public:
    explicit FileSizeLimit(bool on = true)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        if (!on)
            return;
        rlimit small = m_old;
        small.rlim_cur = 16;
        AtomicFile::reportFileSizeLimitAsError();
        m_on = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isOn() const { return m_on; }
    void lift()
    {
        if (m_on)
            setrlimit(RLIMIT_FSIZE, &m_old);
        m_on = false;
    }

private:
    rlimit m_old {};
    bool m_on = false;
};
