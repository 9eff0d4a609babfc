#pragma once
// Small helpers used across the whole program: screen scaling, truth words,
// the private temporary folder, rot13, word wrapping, numeric character
// references, and the compressed and scrambled data-file formats.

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
QString getTemporanyPath();

QString rot13(const QString& text);

QPixmap drawMail(short state, float scale);
QPixmap drawCloud(int width, int height, const QString& text, int x, int y,
                  const QColor& fill, const QColor& border, const QFont& font);

class TWordWrapString
{
public:
    static QString getWordWrappedString(const QString& text, const QFont& font, int width);
};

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
bool compressFile(const QString& source, const QString& target);
bool uncompressFile(const QString& source, const QString& target);
bool cryptFile(const QString& source, const QString& target);
bool uncompressCryptedFile(const QString& source, const QString& target, int mask);

// Scrambler constants of the installation's data files.
namespace crypt_constants {
constexpr unsigned char contentMaskA = 0xA5;
constexpr unsigned char keySumStartS = 0x3C;
constexpr unsigned char keyMaskB = 0x5A;
}
