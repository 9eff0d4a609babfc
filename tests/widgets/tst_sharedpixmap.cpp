// Pictures read by the name's format with a fallback to the contents, and
// the on-disk key that makes a changed file read again.

#include "widgets/sharedpixmap.h"

#include <QFile>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QtTest>

class TestSharedPixmap : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QString& name, const QImage& image, const char* format)
    {
        const QString path = m_dir.filePath(name);
        if (!image.save(path, format))
            return QString();
        return path;
    }

    static QImage square(int side, QColor colour)
    {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

private slots:
    void cleanup()
    {
        QPixmapCache::clear();
    }

    // Whatever the name says, the picture is read: by the format the name
    // gives, else by its contents; nothing readable gives a null picture.
    void readsByNameOrContents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("savedAs");
        QTest::addColumn<bool>("readable");
        QTest::newRow("png named png") << "a.png" << QByteArray("png") << true;
        QTest::newRow("upper-case suffix") << "b.PNG" << QByteArray("png") << true;
        QTest::newRow("bmp named png") << "c.png" << QByteArray("bmp") << true;
        QTest::newRow("png named bmp") << "d.bmp" << QByteArray("png") << true;
        QTest::newRow("png without suffix") << "e" << QByteArray("png") << true;
        QTest::newRow("xpm named xpm") << "f.xpm" << QByteArray("xpm") << true;
        QTest::newRow("not a picture") << "g.png" << QByteArray() << false;
    }

    void readsByNameOrContents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, savedAs);
        QFETCH(bool, readable);
        QString path;
        if (savedAs.isEmpty()) {
            path = m_dir.filePath(name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no picture here");
        } else {
            path = write(name, square(7, Qt::red), savedAs.constData());
            QVERIFY(!path.isEmpty());
        }
        const QImage image = readPicture(path);
        QCOMPARE(image.isNull(), !readable);
        QCOMPARE(sharedPixmap(path).isNull(), !readable);
        if (readable) {
            QCOMPARE(image.size(), QSize(7, 7));
            QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::red));
        }
    }

    void missingFiles()
    {
        QVERIFY(readPicture(QString()).isNull());
        QVERIFY(readPicture(m_dir.filePath(QStringLiteral("none.png"))).isNull());
        QVERIFY(sharedPixmap(m_dir.filePath(QStringLiteral("none.png"))).isNull());
        QVERIFY(pictureFileKey(m_dir.filePath(QStringLiteral("none.png"))).isEmpty());
        QVERIFY(pictureFileKey(m_dir.path()).isEmpty());
    }

    // A file rewritten under the same name is shown afresh, not from the
    // cache of the old one.
    void changedFileReadAgain()
    {
        const QString path = write(QStringLiteral("changes.png"), square(5, Qt::blue), "png");
        const QString before = pictureFileKey(path);
        QVERIFY(!before.isEmpty());
        QCOMPARE(pictureFileKey(path), before);
        QCOMPARE(sharedPixmap(path).size(), QSize(5, 5));
        QVERIFY(!write(QStringLiteral("changes.png"), square(9, Qt::green), "png").isEmpty());
        QVERIFY(pictureFileKey(path) != before);
        QCOMPARE(sharedPixmap(path).size(), QSize(9, 9));
    }
};

QTEST_MAIN(TestSharedPixmap)
#include "tst_sharedpixmap.moc"
