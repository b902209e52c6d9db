#pragma once

class QComboBox;

// The list a pop-up button opens shows every entry whole: it is at least as wide as its widest
// entry (icon included), whatever the width of the button, and cuts an entry that still does
// not fit at its end rather than in its middle. Called again whenever the entries change.
namespace ComboBoxPopup {
void fitToEntries(QComboBox *combo);
} // namespace ComboBoxPopup
