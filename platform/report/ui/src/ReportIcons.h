#pragma once
// The pictures of the report windows' tool bars, taken from the desktop's
// icon theme by freedesktop name (a neutral placeholder when the theme lacks
// one).

#include <QIcon>
#include <QString>

namespace tdv::report::detail {

// Names: FIRST, PRIOR, NEXT, LAST, WHOLEPAGE, PAGEWIDTH, ZOOM100, ZOOMIN,
// ZOOMOUT, FIND, FINDNEXT, FINDPRIOR, PRINT, PRINTSETUP, SAVE, OPEN, EXPORT,
// CLOSE, BARDOWN, BARUP, PREVIEW, TEXT, LINE, SHAPE, PICTURE, BARCODE,
// DELETE, ADD, REMOVE, PAGESETUP, VARIABLES, DATA, UP, DOWN, GRID.
QIcon reportIcon(const QString &name);
// The same picture mirrored when `rightToLeft` (arrows that point where
// reading goes: first, previous, next, last page).
QIcon reportIcon(const QString &name, bool rightToLeft);

} // namespace tdv::report::detail
