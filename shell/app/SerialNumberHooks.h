#pragma once
// The serial-number dialog behind the document cards' "N° de séries"
// commands: each card's static hook opens TfmNumeroSerie on the current line
// of the shown document, in the card's mode.
//
//   InstallSerialNumberHooks();            // once, at program start

void InstallSerialNumberHooks();
