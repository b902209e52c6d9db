/*
 * Answers each name from a public field that the test writes directly, so a change shows at the
 * next call without any setter or signal in between.
 */
#pragma once

#include "model/HostInformation.h"

// Names set by the test; everything empty (unknown) until set.
class ModelFakeHostInformation : public HostInformation
{
public:
    QString userName() const override { return user; }
    QString fullUserName() const override { return fullUser; }
    QString hostName() const override { return host; }
    QString fullHostName() const override { return fullHost; }
    QString wLANName() const override { return wlan; }

    QString user;
    QString fullUser;
    QString host;
    QString fullHost;
    QString wlan;
};
