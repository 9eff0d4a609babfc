/*
 * Checks the string helpers that fold case, skip blanks and trim. They hand back a pointer into a
 * buffer of their own, except strskp, which points into the caller's text. Results are wrapped in
 * a QByteArray at once where they are compared, because the next call of the same function in that
 * thread overwrites them. Null input gives null, and text past strlib::maxCopy is cut unless
 * strlwc is told a length.
 */
#include "core/strlib.h"

#include <QtTest>

#include <cstring>
#include <string>
#include <thread>

class TestStrlib : public QObject
{
    Q_OBJECT
private slots:
    void casing()
    {
        QCOMPARE(QByteArray(strlwc("MaIn_R=Value")), QByteArray("main_r=value"));
        QCOMPARE(QByteArray(strupc("main_r")), QByteArray("MAIN_R"));
        // Only ASCII letters fold; other bytes stay as they are.
        QCOMPARE(QByteArray(strlwc("\xC0X\xE9")), QByteArray("\xC0x\xE9"));
        QCOMPARE(strlwc(nullptr), static_cast<char*>(nullptr));
        QCOMPARE(strupc(nullptr), static_cast<char*>(nullptr));
        QCOMPARE(strlwc(nullptr, 4), static_cast<char*>(nullptr));
    }

    void lowerCaseFirstN()
    {
        QCOMPARE(QByteArray(strlwc("ABCDEF", 3)), QByteArray("abc"));
        QCOMPARE(QByteArray(strlwc("AB", 10)), QByteArray("ab"));
        QCOMPARE(QByteArray(strlwc("AB", 0)), QByteArray(""));
        // The buffer grows to whatever length is asked, past the fixed copies.
        const std::string big(5000, 'Q');
        QCOMPARE(std::strlen(strlwc(big.c_str(), 4000)), size_t(4000));
    }

    void longTextIsCutNotOverflowed()
    {
        const std::string big(5000, 'A');
        QCOMPARE(std::strlen(strlwc(big.c_str())), strlib::maxCopy);
        QCOMPARE(std::strlen(strupc(big.c_str())), strlib::maxCopy);
        QCOMPARE(std::strlen(strcrop(big.c_str())), strlib::maxCopy);
        // The ten blanks must be dropped before the text is cut: cutting first would leave ten
        // characters fewer than maxCopy.
        const std::string padded = std::string(10, ' ') + big;
        QCOMPARE(std::strlen(strstrip(padded.c_str())), strlib::maxCopy);
    }

    void whiteSpace()
    {
        char text[] = " \t\r\n value \t\r\n";
        // The five blanks are a space, tab, carriage return, line feed and space; the answer is
        // the place in text itself, not a copy.
        QCOMPARE(strskp(text), text + 5);
        QCOMPARE(QByteArray(strcrop(text)), QByteArray(" \t\r\n value"));
        QCOMPARE(QByteArray(strstrip(text)), QByteArray("value"));
        QCOMPARE(QByteArray(strstrip("   ")), QByteArray(""));
        QCOMPARE(strskp(static_cast<char*>(nullptr)), static_cast<char*>(nullptr));
        QCOMPARE(strcrop(nullptr), static_cast<char*>(nullptr));
        QCOMPARE(strstrip(nullptr), static_cast<char*>(nullptr));
    }

    void buffersBelongToTheThread()
    {
        const char* mine = strlwc("MAIN");
        QByteArray theirs;
        std::thread other([&theirs] {
            const char* r = strlwc("OTHER");
            // The text is copied before the thread ends, because the thread's buffer need not
            // outlive it.
            theirs = QByteArray(strlwc("SECTION"));
            Q_UNUSED(r);
        });
        other.join();
        QCOMPARE(theirs, QByteArray("section"));
        QCOMPARE(QByteArray(mine), QByteArray("main"));
        // The same function in the same thread reuses its buffer.
        strlwc("NEXT");
        QCOMPARE(QByteArray(mine), QByteArray("next"));
    }
};

QTEST_GUILESS_MAIN(TestStrlib)
#include "tst_strlib.moc"
