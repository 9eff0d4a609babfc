#pragma once
// Small helpers used across the whole program: screen scaling, truth words,
// the private temporary folder, rot13, word wrapping, numeric character
// references, and the compressed and scrambled data-file formats.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

// Design units (800x600) to pixels; an exact half rounds down.
int CalculateScale(float value, float scale);
QRect CalculateScale(QRect rect, float scale);

QString boolToString(bool value);
bool stringToBool(const QString& text, bool defaultValue);

// Private folder of this process (mode 0700, created on first use) where
// unpacked and unscrambled copies of data files are written. No trailing slash.
// Any thread may ask; the folder and its contents go when the process ends
// normally, and a folder removed meanwhile is made anew.
QString getTemporanyPath();

QString rot13(const QString& text);

// GUI thread only. Envelope icon: state 0 empty field, 1 new mail, other mail;
// strImagesPath + "/newmail.png" or "/mail.png" is used as it is when present.
QPixmap drawMail(short state, float scale);
// Speech bubble with its body from (x, y) to the picture's edges, at 94 % size,
// transparent around the bubble.
QPixmap drawCloud(int width, int height, const QString& text, int x, int y,
                  const QColor& fill, const QColor& border, const QFont& font);

class TWordWrapString
{
public:
    // Line feeds of the text become blanks; then blanks that end a line too
    // wide for width pixels become line feeds (any character breaks while
    // bUnconditionalWrapString is set). A width <= 0 only turns line feeds
    // into blanks.
    static QString getWordWrappedString(const QString& text, const QFont& font, int width);
};

// HTML numeric character references ("&#233;"), one per UTF-16 unit.
class TInternationalizator
{
public:
    static QString getAsciiUnicodedString(const QString& text);
    static QString getUtf8UnicodedString(const QString& text);
    static QString getUnicodedStringFromAscii(const QString& text);
};

// Data files: compressed = 4-byte big-endian length + zlib stream (qCompress);
// scrambled = key byte + scrambled compressed block. Targets are replaced
// atomically; a failure leaves an existing target untouched.
// An archive larger than kMaxPackedBytes, or one that announces more than
// kMaxPlainBytes of content, is refused before it is read or unpacked.
constexpr qint64 kMaxPlainBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPackedBytes = kMaxPlainBytes + kMaxPlainBytes / 64 + 1024;
bool compressFile(const QString& source, const QString& target);
bool uncompressFile(const QString& source, const QString& target);
bool cryptFile(const QString& source, const QString& target);
bool uncompressCryptedFile(const QString& source, const QString& target, int mask);
// The same two transformations in memory, for readers that must not leave a
// plain copy on disk. False for data that is not a scrambled block.
QByteArray cryptData(const QByteArray& content);
bool uncompressCryptedData(const QByteArray& scrambled, QByteArray* plain, int mask);

// Scrambler constants of the installation's data files.
namespace crypt_constants {
constexpr unsigned char contentMaskA = 0xA5;
constexpr unsigned char keySumStartS = 0x3C;
constexpr unsigned char keyMaskB = 0x5A;
}
