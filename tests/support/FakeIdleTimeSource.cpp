/*
 * Keeps the moment of the last input and derives the idle seconds from the shared clock at each
 * query, so advancing that clock is enough to lengthen the idle time.
 */
#include "support/FakeIdleTimeSource.h"

#include "platform/Clock.h"

FakeIdleTimeSource::FakeIdleTimeSource(QObject *parent)
    : IdleTimeSource(parent)
    , m_lastInput(Clock::now())
{
}

std::optional<double> FakeIdleTimeSource::secondsSinceLastInput()
{
    if (m_backend == Backend::Unavailable)
        return std::nullopt;
    return double(m_lastInput.msecsTo(Clock::now())) / 1000.0;
}

void FakeIdleTimeSource::simulateInput()
{
    m_lastInput = Clock::now();
}

void FakeIdleTimeSource::setSecondsSinceLastInput(double seconds)
{
    // Puts the last input in the past: 2.5 seconds become -2500 ms, and an immediate query gives
    // about 2.5 again.
    m_lastInput = Clock::now().addMSecs(-qint64(seconds * 1000.0));
}
