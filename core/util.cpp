#include "core/util.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

int CalculateScale(float value, float scale)
{
    const float p = value * scale;
    const float f = std::floor(p);
    return (p - f > 0.5f) ? static_cast<int>(std::ceil(p)) : static_cast<int>(f);
}

QRect CalculateScale(QRect rect, float scale)
{
    return QRect(CalculateScale(rect.left(), scale), CalculateScale(rect.top(), scale),
                 CalculateScale(rect.width(), scale), CalculateScale(rect.height(), scale));
}

QString boolToString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool stringToBool(const QString& text, bool defaultValue)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return defaultValue;
}

namespace {

// The process's private folder. It is made by mkdtemp (an unguessable name,
// mode 0700, refused when anything of that name exists), so no other user can
// prepare it or read the copies in it; it goes with its contents when the
// process ends normally.
struct TemporaryFolder
{
    QMutex lock;
    std::unique_ptr<QTemporaryDir> dir;
};

TemporaryFolder& temporaryFolder()
{
    static TemporaryFolder folder;
    return folder;
}

} // namespace

QString getTemporanyPath()
{
    TemporaryFolder& folder = temporaryFolder();
    QMutexLocker guard(&folder.lock);
    if (!folder.dir || !folder.dir->isValid() || !QFileInfo(folder.dir->path()).isDir()) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/testerui-XXXXXX"));
        if (!dir->isValid()) {
            qCWarning(lcCore, "getTemporanyPath: cannot create a private temporary folder: %s",
                     qPrintable(dir->errorString()));
            return folder.dir ? folder.dir->path() : QDir::tempPath();
        }
        dir->setAutoRemove(true);
        folder.dir = std::move(dir);
    }
    return folder.dir->path();
}

QString rot13(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'm') || (u >= 'A' && u <= 'M'))
            c = QChar(u + 13);
        else if ((u >= 'n' && u <= 'z') || (u >= 'N' && u <= 'Z'))
            c = QChar(u - 13);
    }
    return out;
}

QString TWordWrapString::getWordWrappedString(const QString& text, const QFont& font, int width)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0)
        return t;

    const QFontMetrics fm(font);
    const int whole = fm.horizontalAdvance(t);
    int steps = whole / width;
    if (static_cast<double>(whole) / width - steps >= 0.5)
        ++steps;

    int s = 0;
    for (int step = 0; step < steps; ++step) {
        const int len = t.length();
        int n = 1;
        while (n <= len && fm.horizontalAdvance(t.mid(s, n)) <= width)
            ++n;
        if (n >= len)
            break;  // the rest fits, or the text is finished
        const int p = s + n - 1;  // first character that does not fit
        if (bUnconditionalWrapString) {
            t.insert(p, QLatin1Char('\n'));
            s = p + 1;
            continue;
        }
        const int b = t.lastIndexOf(QLatin1Char(' '), p);
        if (b > 0) {
            t[b] = QLatin1Char('\n');
            s = b + 1;
        } else {
            s = 1;
        }
    }
    return t;
}

QString TInternationalizator::getAsciiUnicodedString(const QString& text)
{
    // One reference per character: a pair of surrogates is one character
    // beyond the Basic Multilingual Plane, and a reference to a lone
    // surrogate is no character at all (browsers show U+FFFD for it, so
    // it is written as that).
    QString out;
    out.reserve(text.size() * 7);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = QChar::ReplacementCharacter;
        }
        out += QStringLiteral("&#") + QString::number(uint(code)) + QLatin1Char(';');
    }
    return out;
}

QString TInternationalizator::getUtf8UnicodedString(const QString& text)
{
    return getAsciiUnicodedString(text);
}

QString TInternationalizator::getUnicodedStringFromAscii(const QString& text)
{
    QString t = text;
    int from = 0;
    for (;;) {
        const int a = t.indexOf(QStringLiteral("&#"), from);
        if (a < 0)
            break;
        const int semi = t.indexOf(QLatin1Char(';'), a);
        if (semi < 0)
            break;
        const QString digits = t.mid(a + 2, semi - a - 2);
        // Digits only, leading zeros allowed; any other text, or a value past
        // the last code point, stands for character 0. A code beyond the
        // Basic Multilingual Plane is one character of two UTF-16 units.
        uint code = 0;
        bool number = !digits.isEmpty();
        for (const QChar c : digits)
            number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (number) {
            const qsizetype first = digits.size() - 1;
            qsizetype i = 0;
            while (i < first && digits.at(i) == QLatin1Char('0'))
                ++i;
            const QStringView significant = QStringView(digits).mid(i);
            code = significant.size() <= 7 ? significant.toUInt() : 0;
            if (code > 0x10FFFF)
                code = 0;
        }
        if (code > 0xFFFF) {
            const char32_t whole = code;
            t.replace(a, semi - a + 1, QString::fromUcs4(&whole, 1));
        } else {
            t.replace(a, semi - a + 1, QChar(static_cast<char16_t>(code)));
        }
        // A produced "&" may open a reference with what follows it.
        from = a;
    }
    return t;
}

namespace {

QPixmap scaledIcon(const QImage& image, float scale)
{
    const int w = qMax(1, CalculateScale(31, scale));
    const int h = qMax(1, CalculateScale(20, scale));
    return QPixmap::fromImage(image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

QPixmap drawMail(short state, float scale)
{
    if (state != 0) {
        const QString picture = strImagesPath + (state == 1 ? QStringLiteral("/newmail.png")
                                                            : QStringLiteral("/mail.png"));
        const QPixmap pm = QPixmap::fromImage(installedfile::picture(picture));
        if (!pm.isNull())
            return pm;
    }

    QImage image(31, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    if (state == 1) {
        // Closed envelope: body and the flap's V.
        const QColor fill(255, 216, 0);
        const QColor outline(143, 122, 0);
        p.setPen(outline);
        p.setBrush(fill);
        p.drawRect(1, 1, 28, 17);
        p.drawPolyline(QPolygon({QPoint(1, 1), QPoint(15, 11), QPoint(29, 1)}));
        p.drawLine(1, 18, 11, 9);
        p.drawLine(29, 18, 19, 9);
    } else if (state != 0) {
        // Open envelope: the flap stands up behind the body.
        p.setPen(Qt::black);
        p.setBrush(QColor(210, 210, 210));
        p.drawPolygon(QPolygon({QPoint(1, 8), QPoint(15, 1), QPoint(29, 8)}));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(1, 8, 28, 10);
        p.drawPolyline(QPolygon({QPoint(1, 8), QPoint(15, 15), QPoint(29, 8)}));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 30, 19);
    p.end();
    return scaledIcon(image, scale);
}

QPixmap drawCloud(int width, int height, const QString& text, int x, int y,
                  const QColor& fill, const QColor& border, const QFont& font)
{
    if (width <= 0 || height <= 0)
        return QPixmap();

    // Drawn on a transparent ground rather than masking white afterwards, so
    // a white fill or white text inside the bubble stays opaque.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border);
    p.setBrush(fill);
    const QRect body(x, y, qMax(1, width - x - 1), qMax(1, height - y - 1));
    QPainterPath bubble;
    bubble.addRoundedRect(body, 20, 20);
    // The point at the top-left corner, towards whoever speaks.
    QPainterPath point;
    point.addPolygon(QPolygonF({QPointF(x + 8, y + 16), QPointF(qMax(0, x - 8), qMax(0, y - 8)),
                                QPointF(x + 18, y + 6)}));
    point.closeSubpath();
    p.drawPath(bubble.united(point));

    const QRect inside = body.adjusted(2, 2, -2, -2);
    p.setFont(font);
    p.setPen(border);
    const QString wrapped = TWordWrapString::getWordWrappedString(text, font, inside.width());
    p.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, wrapped);
    p.end();

    const int w = qMax(1, static_cast<int>(0.94 * width));
    const int h = qMax(1, static_cast<int>(0.94 * height));
    return QPixmap::fromImage(image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
