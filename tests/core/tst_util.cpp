/*
 * Pins down the results of the general helpers: scaling, truth words, rot13, the temporary folder,
 * word wrapping, numeric character references and the drawn mail and speech bubble pictures. Tests
 * with many cases take their rows from a slot of the same name ending in _data. Word wrapping and
 * mail drawing also read global settings, which the tests change through a scope guard so that
 * later tests see the old values. The removal of the temporary folder at exit can only be seen
 * from outside, so this program starts itself again as a child process.
 */
#include "core/util.h"
#include "core/globals.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Sets a global for the length of a scope.
template <typename T>
struct Scoped
{
    // Refers to the global itself, which must outlive the guard.
    T& ref;
    T saved;
    // The old value is copied in the initializer list, before the body overwrites it. The
    // destructor puts it back even when a failed check returns early.
    Scoped(T& r, T value) : ref(r), saved(r) { ref = value; }
    ~Scoped() { ref = saved; }
};

// With one advance for all characters, a width in pixels can be worked out from a number of
// characters. The size is set in pixels, so it does not depend on the screen resolution.
QFont monoFont()
{
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPixelSize(12);
    return f;
}

} // namespace

class TestUtil : public QObject
{
    Q_OBJECT
private slots:
    void calculateScale_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("expected");
        QTest::newRow("45*0.4") << 45.f << 0.4f << 18;
        QTest::newRow("125*0.4") << 125.f << 0.4f << 50;
        // An exact half goes to the lower integer, not away from zero: 5 * 0.5 = 2.5 gives 2, and
        // -2.5 in the last row gives -3. Anything above the half goes up, as 2.55 to 3.
        QTest::newRow("exact half rounds down") << 5.f << 0.5f << 2;
        QTest::newRow("2.55 rounds up") << 3.f << 0.85f << 3;
        QTest::newRow("negative half") << -5.f << 0.5f << -3;
    }
    void calculateScale()
    {
        QFETCH(float, value);
        QFETCH(float, scale);
        QFETCH(int, expected);
        QCOMPARE(CalculateScale(value, scale), expected);
    }

    void truthWords()
    {
        QVERIFY(stringToBool("TRUE", false));
        QVERIFY(!stringToBool("False", true));
        // Words other than true and false, compared without regard to case, return the second
        // argument. That holds for 1 as well, which does not count as true here.
        QVERIFY(stringToBool("yes", true));
        QVERIFY(!stringToBool("1", false));
        QCOMPARE(boolToString(true), QString("true"));
    }

    void rot13RoundTrip()
    {
        QCOMPARE(rot13("Abc-Xyz 9"), QString("Nop-Klm 9"));
        QCOMPARE(rot13(rot13("default_configuration")), QString("default_configuration"));
    }

    void temporaryFolderIsPrivate()
    {
        const QString dir = getTemporanyPath();
        QVERIFY(!dir.endsWith('/'));
        QFileInfo info(dir);
        QVERIFY(info.isDir());
        // Masks out the owner's bits and requires that group and others can neither read nor
        // write.
        QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
        QCOMPARE(getTemporanyPath(), dir);
    }

    void temporaryFolderFromManyThreads()
    {
        const QString dir = getTemporanyPath();
        // Sized in advance so that each thread writes its own element and the vector never
        // reallocates while they run. The index is captured by value because the loop variable
        // keeps changing.
        std::vector<QString> seen(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&seen, i] { seen[i] = getTemporanyPath(); });
        for (auto& t : threads)
            t.join();
        for (const QString& s : seen)
            QCOMPARE(s, dir);
    }

    void temporaryFolderComesBackWhenRemoved()
    {
        const QString dir = getTemporanyPath();
        // Deletes the folder this whole process shares, so the next call has to create one again.
        // Only its existence is checked; the new path may differ from the old one.
        QVERIFY(QDir(dir).removeRecursively());
        const QString again = getTemporanyPath();
        QVERIFY(QFileInfo(again).isDir());
    }

    // Run by temporaryFolderGoesAtExit in a child process.
    void temporaryFolderChild()
    {
        // In a normal run the variable is not set and the test is skipped. Only the child started
        // by the next test gets past this point.
        if (qEnvironmentVariableIsEmpty("TESTERUI_TEMP_CHILD"))
            QSKIP("runs only as the child of temporaryFolderGoesAtExit");
        const QString dir = getTemporanyPath();
        // Leaves a file behind, so the removal at exit has to cope with a folder that is not
        // empty.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/copy.dat"), "data"));
        std::printf("TEMPDIR:%s\n", qPrintable(dir));
        std::fflush(stdout);
    }

    void temporaryFolderGoesAtExit()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESTERUI_TEMP_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Qt Test takes a function name as argument and runs just that test, so the child does not
        // start further children.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("temporaryFolderChild")});
        QVERIFY(child.waitForFinished(30000));
        // A skipped test also exits with 0, so it is the check for a non-empty path below that
        // proves the child reached its output.
        QCOMPARE(child.exitCode(), 0);
        QString dir;
        // Qt Test writes its own lines to the same output, so the path is picked out by its
        // prefix, whose eight characters mid(8) cuts off.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("TEMPDIR:"))
                dir = QString::fromLocal8Bit(line.mid(8));
        QVERIFY(!dir.isEmpty());
        QVERIFY(dir != getTemporanyPath());  // every process has its own
        QVERIFY(!QFileInfo::exists(dir));
    }

    void wordWrap_data()
    {
        // Widths in characters of the monospaced font, plus half a character,
        // so exactly that many characters fit.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars");
        QTest::addColumn<bool>("unconditional");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits, line feeds become blanks") << "ab\ncd" << 40 << false << "ab cd";
        // The first seven characters, aaa bbb, fill the line exactly. The blank after them is the
        // eighth, so it becomes the line break.
        QTest::newRow("break at the blank that does not fit") << "aaa bbb ccc" << 7 << false << "aaa bbb\nccc";
        QTest::newRow("break at an earlier blank") << "aaa bbb ccc" << 5 << false << "aaa\nbbb\nccc";
        QTest::newRow("long word stays whole") << "abcdefghij" << 4 << false << "abcdefghij";
        QTest::newRow("long word after a break") << "ab cdefghijkl" << 5 << false << "ab\ncdefghijkl";
        QTest::newRow("any character breaks") << "abcdefghij" << 4 << true << "abcd\nefgh\nij";
        // Here a blank counts like any other character: the first line takes four characters, ab
        // c, and the blank within it stays.
        QTest::newRow("any character, blanks kept") << "ab cd ef" << 4 << true << "ab c\nd ef";
        QTest::newRow("empty") << "" << 4 << false << "";
    }
    void wordWrap()
    {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(bool, unconditional);
        QFETCH(QString, expected);
        const QFont font = monoFont();
        // Font matching may silently substitute another family, and the expected breaks would then
        // mean nothing. Equal advances for i and m confirm the fixed width.
        QVERIFY(QFontInfo(font).family().contains(QStringLiteral("Liberation Mono")));
        const QFontMetrics fm(font);
        const int advance = fm.horizontalAdvance(QLatin1Char('m'));
        QCOMPARE(fm.horizontalAdvance(QLatin1Char('i')), advance);
        Scoped<bool> mode(bUnconditionalWrapString, unconditional);
        // If the advance were 7, four characters would give 28 + 3 = 31 pixels: four fit with 28,
        // a fifth would need 35. The spare half keeps the result clear of the exact limit.
        QCOMPARE(TWordWrapString::getWordWrappedString(text, font, chars * advance + advance / 2), expected);
    }

    void wordWrapProportionalFont()
    {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(CalculateScale(30, 0.4f));
        QVERIFY(QFontInfo(font).family().contains(QStringLiteral("Liberation Sans")));
        const QFontMetrics fm(font);
        // One pixel more than the first word, so the word fits but a following blank does not. The
        // line feed first turns into a blank and then becomes a break again; at three times the
        // width both words share a line.
        const int width = fm.horizontalAdvance(QStringLiteral("Attenzione")) + 1;
        QCOMPARE(TWordWrapString::getWordWrappedString(QStringLiteral("Attenzione\nprego"), font, width),
                 QStringLiteral("Attenzione\nprego"));
        QCOMPARE(TWordWrapString::getWordWrappedString(QStringLiteral("Attenzione prego"), font, width * 3),
                 QStringLiteral("Attenzione prego"));
    }

    void wordWrapWithoutWidth()
    {
        const QFont font = monoFont();
        // A width of zero or less switches wrapping off, but line feeds still become blanks.
        QCOMPARE(TWordWrapString::getWordWrappedString(QStringLiteral("a b\nc"), font, 0), QStringLiteral("a b c"));
        QCOMPARE(TWordWrapString::getWordWrappedString(QStringLiteral("a b\nc"), font, -3), QStringLiteral("a b c"));
    }

    void numericReferences()
    {
        QCOMPARE(TInternationalizator::getAsciiUnicodedString(QStringLiteral("A b")), QStringLiteral("&#65;&#32;&#98;"));
        QCOMPARE(TInternationalizator::getUtf8UnicodedString(QStringLiteral("A b")), QStringLiteral("&#65;&#32;&#98;"));
        QCOMPARE(TInternationalizator::getAsciiUnicodedString(QString::fromUtf8("è€")), QStringLiteral("&#232;&#8364;"));
        // One reference per character, never one per half of a pair; a lone
        // half is no character and is written as the replacement character.
        QCOMPARE(TInternationalizator::getAsciiUnicodedString(QString::fromUtf8("a😀b")), QStringLiteral("&#97;&#128512;&#98;"));
        QCOMPARE(TInternationalizator::getAsciiUnicodedString(QString(QChar(0xD83D)) + QLatin1Char('x')),
                 QStringLiteral("&#65533;&#120;"));
        QCOMPARE(TInternationalizator::getAsciiUnicodedString(QString()), QString());
    }

    void fromNumericReferences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second has no semicolon") << "x&#65;y&#66" << "xAy&#66";
        // The decoded text is looked at again: &#38; gives an ampersand, which joins the rest to
        // form &#65; and so becomes A.
        QTest::newRow("produced ampersand opens another") << "&#38;#65;" << "A";
        QTest::newRow("wide character") << "&#8364; 5" << QString::fromUtf8("€ 5");
        // A reference without a usable number yields one null character, not an empty string, so
        // the result is three characters long.
        QTest::newRow("empty number") << "a&#;b" << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("beyond the BMP: one character") << "&#128512;&#70000;" << QString::fromUtf8("😀\U00011170");
        // 1114112 is 0x110000, one more than the highest Unicode code point, 0x10FFFF.
        QTest::newRow("past the last code point") << "&#1114112;" << QString(QChar(0));
        QTest::newRow("leading zeros") << "&#0000065;&#000;" << QStringLiteral("A") + QChar(0);
        QTest::newRow("many digits past the last code point") << "&#00000000000001114112;" << QString(QChar(0));
        QTest::newRow("hexadecimal is no number") << "&#x41;" << QString(QChar(0));
        QTest::newRow("plain text") << "R&D; #1" << "R&D; #1";
    }
    void fromNumericReferences()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TInternationalizator::getUnicodedStringFromAscii(text), expected);
    }

    void numericReferencesRoundTrip()
    {
        // The ampersand is followed by a blank, so once decoded it does not open a new reference.
        // The last character lies beyond the BMP and takes two QChars, which must come back as a
        // pair.
        const QString text = QString::fromUtf8("Città & «Officina» 😀");
        QCOMPARE(TInternationalizator::getUnicodedStringFromAscii(TInternationalizator::getAsciiUnicodedString(text)),
                 text);
    }

    void mailIcons()
    {
        QTemporaryDir images;
        // Points the picture folder at an empty directory, so the icons have to be drawn. Declared
        // after the directory, the guard is destroyed first and restores the global before the
        // folder is deleted.
        Scoped<QString> folder(strImagesPath, images.path());

        const QImage empty = drawMail(0, 1.0f).toImage();
        QCOMPARE(empty.size(), QSize(31, 20));
        QCOMPARE(empty.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(empty.pixelColor(15, 10), QColor(Qt::white));

        const QImage fresh = drawMail(1, 1.0f).toImage();
        QCOMPARE(fresh.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(fresh.pixelColor(5, 15), QColor(255, 216, 0));

        // 31 * 0.4 = 12.4 becomes 12, and 20 * 0.4 = 8.
        QCOMPARE(drawMail(2, 0.4f).size(), QSize(12, 8));  // scaled like the screen
        for (short state : {0, 1, 2})
            drawMail(state, 3.0f).save(testsupport::screenshotPath(QStringLiteral("util_drawmail_%1").arg(state)));

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The picture appears after drawMail has already drawn state 1, so the folder must be
        // consulted again on later calls. PNG is lossless, which allows the exact colour
        // comparison below.
        QVERIFY(picture.save(images.filePath(QStringLiteral("newmail.png"))));
        const QPixmap own = drawMail(1, 0.4f);
        QCOMPARE(own.size(), QSize(40, 30));  // the picture as it is, unscaled
        QCOMPARE(own.toImage().pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(drawMail(5, 0.4f).size(), QSize(12, 8));  // no mail.png: drawn
    }

    void speechBubble()
    {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        const QPixmap cloud = drawCloud(200, 100, QStringLiteral("Controllare il livello dell'olio motore"), 20, 20,
                                        Qt::white, Qt::darkBlue, font);
        QCOMPARE(cloud.size(), QSize(188, 94));
        cloud.save(testsupport::screenshotPath(QStringLiteral("util_drawcloud")));
        const QImage image = cloud.toImage();
        QCOMPARE(image.pixelColor(2, 90).alpha(), 0);          // outside: transparent
        QCOMPARE(image.pixelColor(180, 30).alpha(), 255);      // a white fill stays opaque
        // A width of zero gives a null pixmap.
        QVERIFY(drawCloud(0, 50, QStringLiteral("x"), 0, 0, Qt::white, Qt::black, font).isNull());
    }
};

QTEST_MAIN(TestUtil)
#include "tst_util.moc"
