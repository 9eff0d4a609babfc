// Build step "images": draws the pictures of the demo installation into its
// image folder (img320) and copies the look of the default configuration.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QtMath>

namespace packer {
namespace {

// Draws in a centred square whose side is 62 percent of the frame's shorter side, about 16 pixels
// for a 32 x 26 frame. The painter's pen and brush are changed and not put back, so callers must
// set their own afterwards.
void drawSymbol(QPainter& p, const QRectF& frame, StripSymbol symbol, const QColor& ink)
{
    if (symbol == StripSymbol::None)
        return;
    const double side = qMin(frame.width(), frame.height()) * 0.62;
    const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    // Turns fractions of the square into pixels, with (0, 0) at the top left and y growing
    // downwards. The shapes below are given in these fractions and so scale with the button.
    auto at = [&](double fx, double fy) { return QPointF(box.left() + fx * side, box.top() + fy * side); };
    // The line is a seventh of the square, about 2.3 pixels for a side of 16, and does not get
    // thinner than 1.5 on small buttons.
    QPen pen(ink, qMax(1.5, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case StripSymbol::Check: {
        QPainterPath path(at(0.08, 0.55));
        path.lineTo(at(0.38, 0.85));
        path.lineTo(at(0.92, 0.18));
        p.drawPath(path);
        break;
    }
    case StripSymbol::Cross:
        p.drawLine(at(0.15, 0.15), at(0.85, 0.85));
        p.drawLine(at(0.85, 0.15), at(0.15, 0.85));
        break;
    case StripSymbol::Retry: {
        const QRectF ring(at(0.12, 0.12), at(0.88, 0.88));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The ring
        // starts at 60 degrees and runs to 350, which leaves a gap of 70 degrees.
        p.drawArc(ring, 60 * 16, 290 * 16);
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        // The point where the arc starts, at 60 degrees on a ring of radius 0.38. The sine is
        // subtracted because y grows downwards, which gives about (0.69, 0.17). The arrow head is
        // built around it.
        const QPointF tip = at(0.5 + 0.38 * qCos(qDegreesToRadians(60.0)), 0.5 - 0.38 * qSin(qDegreesToRadians(60.0)));
        QPolygonF head;
        head << tip + QPointF(side * 0.22, -side * 0.05) << tip + QPointF(-side * 0.08, -side * 0.22)
             << tip + QPointF(side * 0.02, side * 0.18);
        p.drawPolygon(head);
        break;
    }
    case StripSymbol::ArrowUp:
    case StripSymbol::ArrowDown:
    case StripSymbol::ArrowLeft:
    case StripSymbol::ArrowRight: {
        QPolygonF tri;
        if (symbol == StripSymbol::ArrowUp)
            tri << at(0.5, 0.15) << at(0.9, 0.8) << at(0.1, 0.8);
        else if (symbol == StripSymbol::ArrowDown)
            tri << at(0.5, 0.85) << at(0.9, 0.2) << at(0.1, 0.2);
        else if (symbol == StripSymbol::ArrowLeft)
            tri << at(0.15, 0.5) << at(0.8, 0.1) << at(0.8, 0.9);
        else
            tri << at(0.85, 0.5) << at(0.2, 0.1) << at(0.2, 0.9);
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
        break;
    }
    case StripSymbol::Menu:
        for (int i = 0; i < 3; ++i)
            p.drawLine(at(0.1, 0.2 + 0.3 * i), at(0.9, 0.2 + 0.3 * i));
        break;
    case StripSymbol::Save: {
        // A disk: its body with a cut corner, the shutter at the top and
        // the label below.
        p.setPen(QPen(ink, 1.2));
        QPolygonF body;
        body << at(0.1, 0.1) << at(0.75, 0.1) << at(0.9, 0.25) << at(0.9, 0.9) << at(0.1, 0.9);
        p.drawPolygon(body);
        p.setBrush(ink);
        p.drawRect(QRectF(at(0.3, 0.1), at(0.65, 0.35)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(at(0.25, 0.55), at(0.75, 0.9)));
        break;
    }
    case StripSymbol::Print: {
        // A printer: the sheet going in, the body, the sheet coming out.
        p.setPen(QPen(ink, 1.2));
        p.drawRect(QRectF(at(0.28, 0.05), at(0.72, 0.35)));
        p.setBrush(ink);
        p.drawRect(QRectF(at(0.05, 0.35), at(0.95, 0.7)));
        p.setBrush(Qt::NoBrush);
        // The outgoing sheet starts at 0.6, inside the filled body that reaches 0.7. Ink on ink
        // does not show there, so the sheet seems to come out of the printer.
        p.drawRect(QRectF(at(0.28, 0.6), at(0.72, 0.95)));
        break;
    }
    case StripSymbol::None:
        break;
    }
}

// Paints the shaded, rounded button and then the symbol over it. The shift moves the symbol alone,
// by the same amount right and down, which makes the pressed frame look pushed in.
void drawFace(QPainter& p, const QRectF& frame, const QColor& top, const QColor& bottom,
              const QColor& border, StripSymbol symbol, const QColor& ink, double shift)
{
    const double radius = qMin(frame.width(), frame.height()) * 0.22;
    // Half a pixel inwards, so the one-pixel border falls on whole pixels and is not cut at the
    // frame's edge.
    const QRectF body = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);
    drawSymbol(p, frame.translated(shift, shift), symbol, ink);
}

// Colour cube of 6 levels per channel; index 216 is transparent.
constexpr int kTransparentIndex = 216;

// Rounds each channel to the nearest of six levels that are 51 apart: 100 gives (500 + 127) / 255
// = 2, which the colour table shows as 102. The result lies between 0 and 215 and so cannot meet
// the transparent index. Alpha is ignored; the caller deals with it.
int cubeIndex(QRgb px)
{
    auto level = [](int v) { return (v * 5 + 127) / 255; };
    return level(qRed(px)) * 36 + level(qGreen(px)) * 6 + level(qBlue(px));
}

// Packs codes of varying width into bytes, lowest bits first, as GIF requires. It holds a
// reference to the output, which must outlive it, and flush() has to follow the last code or the
// remaining bits are lost.
class BitWriter
{
public:
    explicit BitWriter(QByteArray& out) : m_out(out) {}
    void put(int code, int width)
    {
        // New bits go above those still waiting. put(256, 9) emits 0x00 and keeps one bit of value
        // 1; put(5, 9) then makes 1 + (5 << 1) = 11, emits 0x0B and keeps two bits. At most seven
        // bits wait between calls, so nine more fit easily.
        m_acc |= static_cast<quint32>(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_out.append(static_cast<char>(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    void flush()
    {
        // The last byte is filled up with zero bits at the top. With nothing waiting, no byte is
        // added.
        if (m_bits > 0)
            m_out.append(static_cast<char>(m_acc & 0xFF));
        m_acc = 0;
        m_bits = 0;
    }
private:
    QByteArray& m_out;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// Low byte first, as GIF stores its numbers: 320 is written as 0x40 0x01. Higher bits are dropped,
// so values must fit in 16 bits.
void putLe16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Pixel indices coded as literals only, with a clear code often enough that
// the code width stays at 9 bits: larger than real compression, but any
// reader decodes it.
QByteArray lzwLiterals(const QByteArray& indices)
{
    // With eight-bit pixel indices GIF reserves 256 for clearing the code table and 257 for the
    // end of the data. Both depend on the minimum code size of 8 that writeAnimatedGif() writes.
    const int clear = 256;
    const int end = 257;
    QByteArray packed;
    BitWriter bits(packed);
    bits.put(clear, 9);
    int sinceClear = 0;
    for (char c : indices) {
        // After a clear, a decoder adds a table entry for each code but the first, starting at
        // 258. After 254 literals it has reached 510; one more would fill 511 and make it read
        // ten-bit codes, so the table is cleared here.
        if (sinceClear == 254) {
            bits.put(clear, 9);
            sinceClear = 0;
        }
        // A plain char may be signed, and index 216 would then turn negative and spoil the bits
        // above the code.
        bits.put(static_cast<unsigned char>(c), 9);
        ++sinceClear;
    }
    bits.put(end, 9);
    bits.flush();
    return packed;
}

// The result of write() needs no check of its own: QSaveFile remembers a write error and commit()
// then fails, leaving an existing file as it was.
bool saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path));
    file.write(bytes);
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace

// Lays out three frames from left to right: normal, pressed and greyed out. Pressed is darker,
// with its symbol moved by one pixel; greyed out ignores the face colour.
QImage makeButtonStrip(int frameWidth, int height, StripSymbol symbol, const QColor& face, int gap)
{
    QImage strip(3 * frameWidth + gap, height, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    // Each space between frames is half the gap: width 32 and gap 4 give a strip of 100 pixels
    // with frames at 0, 34 and 68. With an odd gap one transparent column remains at the right.
    const int half = gap / 2;
    const QRectF up(0, 0, frameWidth, height);
    const QRectF down(frameWidth + half, 0, frameWidth, height);
    const QRectF off(2 * frameWidth + 2 * half, 0, frameWidth, height);
    drawFace(p, up, face.lighter(140), face, face.darker(170), symbol, Qt::white, 0);
    drawFace(p, down, face.darker(140), face.darker(110), face.darker(200), symbol, QColor(230, 230, 230), 1);
    drawFace(p, off, QColor(200, 200, 200), QColor(170, 170, 170), QColor(130, 130, 130), symbol,
             QColor(225, 225, 225), 0);
    p.end();
    return strip;
}

QImage makeWindowBackground(int width, int height, const QColor& centre, const QColor& edge)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    // The radius is 70 percent of the longer side. For 320 x 240 that is 224 pixels while the
    // corners are 200 from the centre, so even they stay slightly short of the edge colour.
    QRadialGradient g(QPointF(width / 2.0, height / 2.0), qMax(width, height) * 0.7);
    g.setColorAt(0, centre);
    g.setColorAt(1, edge);
    p.fillRect(image.rect(), g);
    p.end();
    return image;
}

// Each frame shows the same ring of eight dots, with the strongest one a place further on. Since y
// grows downwards, the motion is clockwise.
QList<QImage> makeSpinnerFrames(int side, int frames, const QColor& colour)
{
    QList<QImage> list;
    const int dots = 8;
    // The ring radius plus the enlarged dot, 0.36 + 0.09 * 1.4 = 0.486 of the side, stays below
    // one half, so no dot is cut off at the edge.
    const double r = side * 0.36;
    const double dot = side * 0.09;
    for (int f = 0; f < frames; ++f) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < dots; ++i) {
            const double angle = 2 * M_PI * i / dots;
            // Tells how many frames ago dot i was the leading one: in frame 2, dot 5 has age 5 and
            // is lightened to 225 percent. Adding the number of dots keeps the remainder from
            // going negative when i is greater than f.
            const int age = (f - i + dots) % dots;
            QColor c = colour;
            if (age != 0)
                c = c.lighter(100 + age * 25);
            p.setBrush(c);
            p.drawEllipse(QPointF(side / 2.0 + r * qCos(angle), side / 2.0 + r * qSin(angle)),
                          age == 0 ? dot * 1.4 : dot, age == 0 ? dot * 1.4 : dot);
        }
        p.end();
        list.append(image);
    }
    return list;
}

// Builds the whole GIF in memory and saves it at the end, so a refused list or size writes
// nothing. The first frame sets the size and later ones are stretched to it. The delay is in
// hundredths of a second.
bool writeAnimatedGif(const QString& path, const QList<QImage>& frames, int delayCs)
{
    if (frames.isEmpty())
        return fail(QStringLiteral("no frames for %1").arg(path));
    const int w = frames.first().width();
    const int h = frames.first().height();
    // GIF keeps width and height in 16-bit fields, so larger values would be cut by putLe16().
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return fail(QStringLiteral("bad animation size for %1").arg(path));

    QByteArray out("GIF89a");
    putLe16(out, w);
    putLe16(out, h);
    out.append(static_cast<char>(0xF7));   // global table of 256 entries
    out.append(static_cast<char>(kTransparentIndex));
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        if (i < 216) {
            // The reverse of cubeIndex(): entry 100 splits into levels 2, 4 and 4 and becomes the
            // colour (102, 204, 204).
            out.append(static_cast<char>((i / 36) * 51));
            out.append(static_cast<char>(((i / 6) % 6) * 51));
            out.append(static_cast<char>((i % 6) * 51));
        } else {
            // The header announced 256 entries, so the 40 beyond the cube must be written too.
            // Entry 216 is among them; its black is not shown where the index counts as
            // transparent.
            out.append(3, '\0');
        }
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    for (const QImage& source : frames) {
        // The conversion to ARGB32 is what lets the loop below read each scan line as QRgb values
        // with alpha.
        const QImage frame = source.convertToFormat(QImage::Format_ARGB32).scaled(w, h);
        // This control block must come before the image it applies to. Clearing each frame before
        // the next matters because the pixels between the dots are transparent, and the old dots
        // would otherwise show through.
        out.append("\x21\xF9\x04", 3);
        out.append(static_cast<char>(0x09));   // restore to background, transparent index given
        putLe16(out, delayCs);
        out.append(static_cast<char>(kTransparentIndex));
        out.append('\0');
        out.append('\x2C');
        putLe16(out, 0);
        putLe16(out, 0);
        putLe16(out, w);
        putLe16(out, h);
        out.append('\0');
        QByteArray indices;
        indices.reserve(w * h);
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            // GIF pixels are either transparent or solid, so alpha is cut at 128 and the soft
            // edges of the drawing become hard.
            for (int x = 0; x < w; ++x)
                indices.append(static_cast<char>(qAlpha(line[x]) < 128 ? kTransparentIndex : cubeIndex(line[x])));
        }
        out.append('\x08');   // minimum code size
        const QByteArray data = lzwLiterals(indices);
        // GIF data travels in blocks of at most 255 bytes, each led by its length: 600 bytes
        // become blocks of 255, 255 and 90. The zero byte after the loop ends the series.
        for (int pos = 0; pos < data.size(); pos += 255) {
            const QByteArray block = data.mid(pos, 255);
            out.append(static_cast<char>(block.size()));
            out.append(block);
        }
        out.append('\0');
    }
    out.append('\x3B');
    return saveBytes(path, out);
}

// Because the target is a device with no file extension to go by, the format is named explicitly.
// If encoding fails, commit is not reached and an existing file is kept.
bool writePng(const QString& path, const QImage& image)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

namespace {

// One row for each strip drawImages() writes. The name has neither folder nor extension, and the
// width is that of one frame, not of the whole strip.
struct StripEntry {
    const char* name;
    int frameWidth;   // pixels on the 320 x 240 screen
    int height;
    StripSymbol symbol;
    QColor face;
};

// Button strips of the image folder. Message boxes take "/pok.png" for their
// first button and "/pa.png" for the others, placed 80 design units apart
// (32 pixels here), so their frames must not be wider. The date setup's
// third button is "/prip.png".
const QList<StripEntry>& stripTable()
{
    static const QList<StripEntry> table = {
        {"pok", 32, 26, StripSymbol::Check, QColor(40, 140, 60)},
        {"pa", 32, 26, StripSymbol::Cross, QColor(190, 50, 40)},
        {"prip", 32, 26, StripSymbol::Retry, QColor(40, 90, 180)},
        {"pup", 40, 26, StripSymbol::ArrowUp, QColor(70, 70, 90)},
        {"pdown", 40, 26, StripSymbol::ArrowDown, QColor(70, 70, 90)},
        {"pleft", 40, 26, StripSymbol::ArrowLeft, QColor(70, 70, 90)},
        {"pright", 40, 26, StripSymbol::ArrowRight, QColor(70, 70, 90)},
        {"pmenu", 40, 26, StripSymbol::Menu, QColor(0, 0, 160)},
    };
    return table;
}

// Needs nothing from the source folder, which is why the "images" command takes only the
// installation folder. The strips use the default gap of makeButtonStrip(), and the first failure
// ends the work.
bool drawImages(const QString& installDir)
{
    const QString folder = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    for (const StripEntry& entry : stripTable()) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(entry.name) + QStringLiteral(".png");
        if (!writePng(path, makeButtonStrip(entry.frameWidth, entry.height, entry.symbol, entry.face)))
            return false;
    }
    if (!writePng(folder + QStringLiteral("/sfondo_finestre.png"),
                  makeWindowBackground(320, 240, QColor(236, 240, 248), QColor(150, 164, 196))))
        return false;
    return writeAnimatedGif(folder + QStringLiteral("/attesa.gif"),
                            makeSpinnerFrames(32, 8, QColor(0, 0, 160)), 10);
}

// The source is opened before the folder is created, so a missing style.ini fails without leaving
// an empty folder behind.
bool copyStyle(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/default_configuration/style.ini");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source));
    const QString folder = installDir + QStringLiteral("/default_configuration");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    return saveBytes(folder + QStringLiteral("/style.ini"), in.readAll());
}

const BuildStepRegistrar imagesStep("images", 10, [](const QString& srcDir, const QString& installDir) {
    // The style is copied only once all pictures are written.
    return drawImages(installDir) && copyStyle(srcDir, installDir);
});

// Draws the pictures without copying the style; that happens only in the build step.
const CommandRegistrar imagesCommand("images", "<install-dir>   draws the button strips and backgrounds",
                                     [](const QStringList& args) {
    if (args.size() != 1)
        return 2;
    return drawImages(args.first()) ? 0 : 1;
});

} // namespace
} // namespace packer
