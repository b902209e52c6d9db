#pragma once

#include "platform/desktop/IdleTimeSource.h"

#include <QDateTime>

// An idle time that grows with the shared Clock from the last simulated input, so tests that
// advance the manual clock see the user stay away.
class FakeIdleTimeSource final : public IdleTimeSource {
    Q_OBJECT

public:
    explicit FakeIdleTimeSource(QObject *parent = nullptr);

    Backend backend() const override { return m_backend; }
    std::optional<double> secondsSinceLastInput() override;

    void setBackend(Backend backend) { m_backend = backend; } // Unavailable: no answers
    void simulateInput(); // the user touched something now
    void setSecondsSinceLastInput(double seconds); // the last input was that long ago

private:
    Backend m_backend = Backend::XScreenSaver;
    QDateTime m_lastInput;
};
