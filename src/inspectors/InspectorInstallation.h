#pragma once

// Hands the main list its inspectors (work-times, contexts and the items of the sources) and
// tells the counting engine when a work-time's inspector has closed. The shell calls it once
// at launch.
namespace InspectorInstallation {
void install();
} // namespace InspectorInstallation
