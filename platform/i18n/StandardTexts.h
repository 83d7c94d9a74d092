#pragma once
// The texts Qt itself puts on screen (the standard buttons of message boxes
// and button boxes, the edit menus of text boxes) in the interface
// language, so that a French screen shows "Oui"/"Non"/"Annuler" and an
// English one "Yes"/"No"/"Cancel", whatever the system's locale.
//
//   tdv::i18n::installStandardTexts();   // once, after the application object
//
// The texts follow Translator's language at the moment a widget is made.

namespace tdv::i18n {

// Installs the translator on the application (once; later calls do nothing).
void installStandardTexts();

} // namespace tdv::i18n
