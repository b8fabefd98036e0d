/*
 * Converts between the program's GBK texts, UTF-8 path bytes and Qt's QString. Texts pass through
 * UTF-8 in both directions, paths are copied as they are, and the line variants also swap between
 * "\r\n" and "\n".
 */
#include "dialogs/qt_text.h"

#include "text/encodings.h"

namespace lanque {

QString ToQString(const Text& gbk) {
    return QString::fromUtf8(GbkToUtf8(gbk));
}

Text FromQString(const QString& text) {
    return Utf8ToGbk(text.toUtf8().toStdString());
}

QString PathToQString(const Text& utf8Path) {
    return QString::fromUtf8(utf8Path);
}

Text PathFromQString(const QString& path) {
    return path.toUtf8().toStdString();
}

QString ToQStringLines(const Text& gbk) {
    QString text = ToQString(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

Text FromQStringLines(const QString& text) {
    QString lines = text;
    // U+2029, the paragraph separator, counts as a line break as well.
    lines.replace(QChar(0x2029), QChar('\n'));
    // Pairs are collapsed first, so that the next step does not turn "\r\n" into "\r\r\n".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QChar('\n'), QStringLiteral("\r\n"));
    return FromQString(lines);
}

}  // namespace lanque
