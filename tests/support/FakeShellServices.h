#pragma once

#include "windows/ShellServices.h"

// A shell that does nothing but keep the addition sources it was given; installed as the shared
// shell for as long as it lives, the one before it put back after.
class FakeShellServices final : public ShellServices {
public:
    explicit FakeShellServices(const QList<AdditionType *> &sources)
        : m_sources(sources)
        , m_before(ShellServices::shared())
    {
        ShellServices::setShared(this);
    }
    ~FakeShellServices() override { ShellServices::setShared(m_before); }
    FakeShellServices(const FakeShellServices &) = delete;
    FakeShellServices &operator=(const FakeShellServices &) = delete;

    void openPreferences() override { }
    void openPreferencesShowView(int) override { }
    void openAboutPanel() override { }
    void openExtensionEditior() override { }
    void sendFeedback() override { }
    void sendFeedbackFromService(const FeedbackService &) override { }
    bool terminate() override { return false; }
    QList<FeedbackService> feedbackMenuServices() const override { return {}; }
    QList<CurrencyMenuEntry> allCurrencyArray() override { return {}; }
    const QList<AdditionType *> &additionArray() const override { return m_sources; }

private:
    QList<AdditionType *> m_sources;
    ShellServices *m_before = nullptr;
};
