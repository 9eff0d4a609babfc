// Help box: the page from a file with its pictures found beside it, a file
// that cannot be read, Up and Down scrolling by half the viewer, the keys
// that close it and those that do nothing, and the picture backgrounds kept
// from the first box of the run.

#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/thelpbox.h"
#include "widgets/tlabel.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

using dialogtest::keysToModal;
using dialogtest::whenModal;

class TestHelpBox : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    QString helpDir;

    static QByteArray longPage()
    {
        QByteArray html = "<html><body><h3>Guida</h3><p><img src=\"pics/dot.png\"></p>";
        for (int i = 1; i <= 80; ++i)
            html += "<p>Riga " + QByteArray::number(i) + " della guida</p>";
        return html + "</body></html>";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        helpDir = env.path(QStringLiteral("help"));
        QVERIFY(QDir().mkpath(helpDir + QStringLiteral("/pics")));
        QImage dot(8, 8, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QVERIFY(dot.save(helpDir + QStringLiteral("/pics/dot.png")));
        QVERIFY(testsupport::writeFile(helpDir + QStringLiteral("/help.htm"), longPage()));
    }

    void showsThePageWithItsPictures()
    {
        THelpBox box(nullptr, env.imageDir, scalefactory, QString());
        // Relative to the working folder, as the shell passes it.
        box.setHelpFile(helpDir + QStringLiteral("/help.htm"), QStringLiteral("help"));
        QVERIFY(box.viewer()->toPlainText().contains(QStringLiteral("Riga 80 della guida")));
        QVERIFY(box.viewer()->isReadOnly());
        QCOMPARE(box.viewer()->document()->baseUrl(), QUrl::fromLocalFile(helpDir + QStringLiteral("/")));
        const QVariant picture =
            box.viewer()->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pics/dot.png")));
        QVERIFY(picture.isValid());
    }

    void unreadableFileLeavesTheViewerEmpty()
    {
        dialogtest::ModalWatchdog watchdog;
        THelpBox box(nullptr, env.imageDir, scalefactory, QString());
        box.setHelpFile(helpDir + QStringLiteral("/missing.htm"), helpDir);
        QVERIFY(box.viewer()->toPlainText().isEmpty());
        keysToModal({Qt::Key_Return});
        QCOMPARE(box.exec(), 1);
    }

    void upAndDownScrollByHalfTheViewer()
    {
        dialogtest::ModalWatchdog watchdog;
        THelpBox box(nullptr, env.imageDir, scalefactory, QStringLiteral("Guida"));
        box.setHelpFile(helpDir + QStringLiteral("/help.htm"), helpDir);
        int half = 0;
        QList<int> positions;
        whenModal([&](QWidget* w) {
            QScrollBar* bar = box.viewer()->verticalScrollBar();
            half = box.viewer()->height() / 2;
            dialogtest::saveScreen(w, QStringLiteral("helpbox"));
            for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space}) {
                dialogtest::keyTo(w, key);
                positions << bar->value();
            }
            // Esc and F11 find no second or third button.
            dialogtest::keyTo(w, Qt::Key_Escape);
            dialogtest::keyTo(w, Qt::Key_F11);
            positions << (w->isVisible() ? 1 : 0);
            dialogtest::keyTo(w, Qt::Key_Right);
        });
        QCOMPARE(box.exec(), 1);
        QVERIFY(half > 10);
        QCOMPARE(positions, QList<int>({half, 2 * half, half, half, half, half, 1}));
    }

    void pictureBackgroundsComeFromTheFirstBox()
    {
        CommonArea->styleSettings.type = 0;
        const QString first = env.path(QStringLiteral("skin1"));
        const QString second = env.path(QStringLiteral("skin2"));
        for (const QString& dir : {first, second})
            QVERIFY(QDir().mkpath(dir));
        QImage title(300, 16, QImage::Format_RGB32);
        title.fill(QColor(10, 200, 10));
        QVERIFY(title.save(first + QStringLiteral("/f_s-bt.png")));
        title.fill(QColor(200, 10, 10));
        QVERIFY(title.save(second + QStringLiteral("/f_s-bt.png")));

        THelpBox one(nullptr, first, scalefactory, QString());
        THelpBox two(nullptr, second, scalefactory, QString());
        const QPixmap shown = two.getCaptionLabel()->palette().brush(QPalette::Window).texture();
        QCOMPARE(shown.toImage().pixelColor(2, 2), QColor(10, 200, 10));
        CommonArea->styleSettings.type = 1;
    }
};

QTEST_MAIN(TestHelpBox)
#include "tst_helpbox.moc"
