#pragma once

// Whether the desktop wants animations: the "enable-animations" setting of the desktop's
// interface settings, read once through the desktop portal on the session bus. Until the answer
// comes (or where there is no portal) animations are on.
namespace DesktopAnimationSetting {

bool animationsEnabled();
// Asks the portal without waiting; the answer is taken when it arrives on the main loop.
void requestFromDesktop();
// For tests and for a desktop that tells us otherwise.
void setAnimationsEnabled(bool enabled);

} // namespace DesktopAnimationSetting
