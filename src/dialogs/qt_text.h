#pragma once

#include <QString>

#include "text/text.h"

// The edges between the program's texts and Qt's: texts inside the program are GBK, Qt's are UTF-16;
// file and folder names are UTF-8 byte strings on both sides of the Desktop seam.
namespace lanque {

QString ToQString(const Text& gbk);
Text FromQString(const QString& text);
QString PathToQString(const Text& utf8Path);
Text PathFromQString(const QString& path);

// Line breaks: the program's texts use "\r\n", Qt's text widgets "\n".
QString ToQStringLines(const Text& gbk);
Text FromQStringLines(const QString& text);

}  // namespace lanque
