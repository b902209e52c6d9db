#pragma once

#include <QProxyStyle>

// The desktop's widget style with the program's own few changes: the buttons of dialogs (Cancel,
// OK, Close) carry their text alone, without the icon theme's pictures, as the program's own
// buttons do.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
};
