// File names are bytes. These give the text a user sees for them, and nothing ever goes
// back from that text to the bytes: the bytes are kept beside it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>

namespace tumbly {

// The bytes as UTF-8, each byte that is not part of a valid sequence shown as "\xNN".
QString PathText(const QByteArray& bytes);
inline QString PathText(const std::string& bytes) {
    return PathText(QByteArray::fromStdString(bytes));
}

// One path a line.
QString PathLines(const QList<QByteArray>& paths);

// A name the user typed or Qt gave as text, as the bytes the file system will see.
inline QByteArray PathBytes(const QString& text) {
    return text.toUtf8();
}

// The part after the last '/'.
QByteArray BaseName(const QByteArray& path);

}  // namespace tumbly
