#pragma once

#include <memory>

// The system's alert sound, played when an edit is clamped or refused. The application installs
// one at launch; with none installed nothing sounds.
class SystemBeepInterface {
public:
    virtual ~SystemBeepInterface() = default;

    static std::shared_ptr<SystemBeepInterface> shared() { return s_shared; }
    static void setShared(std::shared_ptr<SystemBeepInterface> beep) { s_shared = std::move(beep); }
    // Beeps through the installed one, if any.
    static void beepIfInstalled()
    {
        if (s_shared)
            s_shared->beep();
    }

    virtual void beep() = 0;

private:
    static inline std::shared_ptr<SystemBeepInterface> s_shared;
};
