#pragma once

#include <QPixmap>
#include <QSize>

namespace lanque {

// The picture of the usage tab, drawn by the program itself: a bird over a sheet of text turning into
// a new one, with the program's name.
QPixmap DrawIllustration(QSize size);

}  // namespace lanque
