/*
 * Keeps one process-wide presenter and falls back to one that only logs, so errors can be reported
 * before another is installed.
 */
#include "platform/ErrorPresenter.h"

#include "platform/PlatformLog.h"

namespace {
std::unique_ptr<ErrorPresenter> &sharedPresenter()
{
    static std::unique_ptr<ErrorPresenter> presenter;
    return presenter;
}
} // namespace

ErrorPresenter *ErrorPresenter::shared()
{
    auto &presenter = sharedPresenter();
    if (!presenter)
        presenter = std::make_unique<LoggingErrorPresenter>();
    return presenter.get();
}

void ErrorPresenter::setShared(std::unique_ptr<ErrorPresenter> presenter)
{
    sharedPresenter() = std::move(presenter);
}

bool LoggingErrorPresenter::presentError(const Error &error)
{
    qCWarning(lcPlatform).noquote() << "error" << error.domain << error.code << ':' << error.displayText();
    // No option was offered, so the error counts as not dealt with.
    return false;
}

int LoggingErrorPresenter::runAlert(const Alert &alert)
{
    // value(0) gives an empty text for an alert without buttons, where at(0) would be out of
    // range.
    qCWarning(lcPlatform).noquote() << "alert:" << alert.messageText << alert.informativeText
                                    << "->" << alert.buttons.value(0);
    return 0;
}
