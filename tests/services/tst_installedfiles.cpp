// Installed data under a name that is no regular file: a named pipe (which
// holds open() until something writes to it), a device and a socket as a
// bulletin, a page, a catalogue, a screen description, an ini file, a
// picture, a list's icon, a page's picture and an animated icon. Each
// reader refuses it at once, and says so where it gives a reason. A child
// process reads, so a reader that waits for good fails the test instead of
// holding it.

#include "core/installedfile.h"
#include "demo/packer/images.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/ttextbrowsermap.h"
#include "selection/tscanlistviewitem.h"
#include "shell/txmlparser.h"
#include "widgets/sharedpixmap.h"
#include "widgets/tmovie.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMovie>
#include <QTextDocument>
#include <QUrl>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kReadFlag[] = "--read";

// Reads path as reader does; prints "refused" or "read", and the reason
// the reader gives, if any.
int readAs(const QString& reader, const QString& path)
{
    bool read = false;
    QString why;
    if (reader == QLatin1String("bulletin")) {
        TDocument doc;
        read = readBulletin(path, &doc, &why);
    } else if (reader == QLatin1String("page")) {
        TTextBrowserMap browser(nullptr, "installedPage");
        read = browser.setSource(path, 0);
    } else if (reader == QLatin1String("catalogue")) {
        TParseStrings lines(false);
        TParseErrors errors(false);
        read = lines.loadFromFile(path) || errors.loadFromFile(path);
    } else if (reader == QLatin1String("description")) {
        TXmlConfigHandler handler(nullptr, nullptr, nullptr, nullptr);
        read = handler.parseScrambledFile(path);
    } else if (reader == QLatin1String("ini")) {
        TIniFiles ini(false);
        read = ini.LoadFromFile(path);
    } else if (reader == QLatin1String("picture")) {
        read = !readPicture(path).isNull();
    } else if (reader == QLatin1String("list icon")) {
        TScanListViewItem item(static_cast<QTreeWidget*>(nullptr), nullptr, QStringLiteral("row"));
        const QFileInfo file(path);
        item.setPicture(file.path() + QLatin1Char('/'), file.fileName());
        read = !item.icon(0).isNull();
    } else if (reader == QLatin1String("page picture")) {
        const QFileInfo file(path);
        TTextEdit page(nullptr, "installedPage", file.path());
        page.setHtml(QStringLiteral("<img src=\"%1\">").arg(file.fileName()));
        read = page.document()->resource(QTextDocument::ImageResource, QUrl(file.fileName())).isValid();
    } else if (reader == QLatin1String("animation")) {
        TMovie movie(path);
        read = !movie.isEmpty() || !movie.stillPicture.isNull();
    } else {
        return 2;
    }
    std::printf("%s\n%s\n", read ? "read" : "refused", qPrintable(why));
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestInstalledFiles : public QObject
{
    Q_OBJECT

private slots:
    void notARegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reader");
        for (const char* kind : {"pipe", "device", "socket"}) {
            for (const char* reader :
                 {"bulletin", "page", "catalogue", "description", "ini", "picture", "list icon", "page picture", "animation"})
                QTest::addRow("%s as %s", kind, reader) << QString::fromLatin1(kind) << QString::fromLatin1(reader);
        }
    }

    void notARegularFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reader);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Pictures by a picture's name, as the readers pick their decoder
        // by it.
        const QString path = dir.filePath(reader == QLatin1String("animation") ? QStringLiteral("installed.gif")
                                          : reader == QLatin1String("picture") || reader == QLatin1String("list icon")
                                                  || reader == QLatin1String("page picture")
                                              ? QStringLiteral("installed.png")
                                              : QStringLiteral("installed.xml"));
        QString what;
        int socketFd = -1;
        const auto closeSocket = qScopeGuard([&socketFd] {
            if (socketFd >= 0)
                ::close(socketFd);
        });
        if (kind == QLatin1String("pipe")) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            what = QStringLiteral("a named pipe");
        } else if (kind == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
            what = QStringLiteral("a device");
        } else {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray local = QFile::encodeName(path);
            QVERIFY(socketFd >= 0 && size_t(local.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
            QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
            QVERIFY(::listen(socketFd, 1) == 0);
            what = QStringLiteral("a socket");
        }
        QString asIs;
        QVERIFY(!installedfile::isRegular(path, &asIs));
        QCOMPARE(asIs, what);

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kReadFlag), reader, path});
        child.start();
        QVERIFY(child.waitForStarted(-1));
        // Generous: a reader that waits on the pipe never ends by itself.
        const bool ended = child.waitForFinished(30000);
        if (!ended) {
            child.kill();
            child.waitForFinished(-1);
        }
        QVERIFY2(ended, "the reader waits on it");
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        QCOMPARE(lines.value(0), QByteArray("refused"));
        if (reader == QLatin1String("bulletin"))
            QVERIFY2(lines.value(1).contains(what.toUtf8()), lines.value(1).constData());
    }

    // A regular file, also through a link, is read as before.
    void aRegularFileIsRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("main.ini"));
        QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link.ini"))));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("[a]\nb=1\n");
        }
        for (const QString& path : {file, dir.filePath(QStringLiteral("link.ini"))}) {
            QFile in(path);
            QVERIFY(installedfile::open(in));
            QCOMPARE(in.readAll(), QByteArray("[a]\nb=1\n"));
            TIniFiles ini(false);
            QVERIFY(ini.LoadFromFile(path));
        }
        // A picture as well, also under a name its contents do not match.
        QImage square(4, 3, QImage::Format_RGB32);
        square.fill(Qt::red);
        for (const QString& name : {QStringLiteral("square.png"), QStringLiteral("square.bmp")}) {
            QVERIFY(square.save(dir.filePath(name), "PNG"));
            QCOMPARE(readPicture(dir.filePath(name)).size(), QSize(4, 3));
            TScanListViewItem item(static_cast<QTreeWidget*>(nullptr), nullptr, QStringLiteral("row"));
            item.setPicture(dir.path() + QLatin1Char('/'), name);
            QVERIFY(!item.icon(0).isNull());
            TTextEdit page(nullptr, "installedPage", dir.path());
            page.setHtml(QStringLiteral("<img src=\"%1\">").arg(name));
            QVERIFY(page.document()->resource(QTextDocument::ImageResource, QUrl(name)).isValid());
        }
        // An animated icon plays its frames and shows its first one while
        // stopped.
        const QString gif = dir.filePath(QStringLiteral("spinner.gif"));
        QVERIFY(packer::writeAnimatedGif(gif, packer::makeSpinnerFrames(16, 4, Qt::white), 10));
        TMovie movie(gif);
        QVERIFY(!movie.isEmpty());
        QCOMPARE(movie.movie->frameCount(), 4);
        QCOMPARE(movie.stillPicture.size(), QSize(16, 16));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], kReadFlag) == 0)
        return readAs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestInstalledFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installedfiles.moc"
