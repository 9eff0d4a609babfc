#include "widgets/thelpbox.h"

#include "core/installedfile.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"
#include "widgets/widgetslog.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCodec>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

QPixmap* THelpBox::pmTitleSelectBox = nullptr;
QPixmap* THelpBox::pmTextSelectBox = nullptr;
QPixmap* THelpBox::pmButtonsSelectBox = nullptr;

namespace {
constexpr int kHelpWidth = 740;
constexpr int kHelpHeight = 520;
}

namespace {
// The charset a page's head names, found as the codec look-up by page does
// (the first 1024 bytes, lower case, after "meta " and "charset="); empty
// when it names none.
QByteArray namedCharset(const QByteArray& bytes)
{
    const QByteArray header = bytes.left(1024).toLower();
    qsizetype pos = header.indexOf("meta ");
    if (pos < 0)
        return QByteArray();
    pos = header.indexOf("charset=", pos);
    if (pos < 0)
        return QByteArray();
    pos += qsizetype(sizeof("charset=") - 1);
    if (pos < header.size() && (header.at(pos) == '"' || header.at(pos) == '\''))
        ++pos;
    for (qsizetype end = pos + 1; end < header.size(); ++end) {
        const char c = header.at(end);
        if (c == '"' || c == '\'' || c == '>' || c == '/') {
            QByteArray name = header.mid(pos, end - pos);
            const qsizetype colon = name.indexOf(':');
            if (colon > 0)
                name = name.left(colon);
            return name.simplified();
        }
    }
    return QByteArray();
}

QString utf8OrLatin1(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}
} // namespace

QString decodeHtmlPage(const QByteArray& bytes)
{
    // The named-codec look-up goes through the system's Unicode library,
    // whose alias tables cost about a megabyte of resident pages once
    // touched; the installation's pages are UTF-8 or Latin-1, which Qt
    // decodes itself to the same text. A byte-order mark or any other
    // charset still takes the codec look-up.
    if (!QStringConverter::encodingForData(bytes)) {
        const QByteArray name = namedCharset(bytes);
        if (name.isEmpty())
            return utf8OrLatin1(bytes);
        // "unicode" is not UTF-8 to the codec look-up.
        const std::optional<QStringConverter::Encoding> builtIn =
            name == "unicode" ? std::nullopt : QStringConverter::encodingForName(name.constData());
        if (builtIn == QStringConverter::Utf8)
            return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
        if (builtIn == QStringConverter::Latin1)
            return QString::fromLatin1(bytes);
    }
    if (QTextCodec* named = QTextCodec::codecForHtml(bytes, nullptr))
        return named->toUnicode(bytes);
    return utf8OrLatin1(bytes);
}

QTextEdit* addPageViewer(QWidget* area, float scale, QVBoxLayout*& layout)
{
    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };
    layout = new QVBoxLayout(area);
    layout->setContentsMargins(S(10), S(10), S(10), S(10));
    layout->setSpacing(0);
    layout->setGeometry(area->rect().adjusted(S(10), S(10), -S(10), -S(10)));

    auto* viewer = new QTextEdit(area);
    viewer->setObjectName(QStringLiteral("txtbwsLicense"));
    viewer->setReadOnly(true);
    // The keypad drives the box; the viewer only shows.
    viewer->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(viewer);
    return viewer;
}

THelpBox::THelpBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TMessageBox(parent, imageDir, kHelpWidth, kHelpHeight, scale, 0, 0, true)
{
    init();
    // Opened without a caption (the F11 menu): the bar names the help rather
    // than stay empty.
    setCaption(caption.isEmpty() ? TTranslator::getInstance()->getTranslation(QStringLiteral("Help on line")) : caption);

    txtbwsLicense = addPageViewer(lblText, m_scale, m_layout);
    const tStyleSettings& style = widgetlook::style();
    QPalette pal = txtbwsLicense->palette();
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::Base, style.colorBackground1);
    txtbwsLicense->setPalette(pal);
}

THelpBox::~THelpBox() = default;

void THelpBox::init()
{
    if (widgetlook::style().type != 0) {
        TMessageBox::init(true, true, true, true);
        return;
    }
    applySelectBoxPictures(pmTitleSelectBox, pmTextSelectBox, pmButtonsSelectBox);
}

void THelpBox::setHelpText(const QString& text, const QString& directory)
{
    const QString base = QDir(directory).absolutePath();
    txtbwsLicense->document()->setBaseUrl(QUrl::fromLocalFile(base + QLatin1Char('/')));
    txtbwsLicense->setHtml(text);
}

void THelpBox::setHelpFile(const QString& file, const QString& directory)
{
    QFile f(file);
    if (!installedfile::open(f)) {
        qCWarning(lcWidgets, "help page %s cannot be read: %s", qPrintable(file), qPrintable(f.errorString()));
        return;
    }
    setHelpText(decodeHtmlPage(f.readAll()), directory);
}

void THelpBox::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar* bar = txtbwsLicense->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        event->accept();
        Button1_clicked(QString());
        break;
    case Qt::Key_Up:
        event->accept();
        bar->setValue(bar->value() - txtbwsLicense->height() / 2);
        break;
    case Qt::Key_Down:
        event->accept();
        bar->setValue(bar->value() + txtbwsLicense->height() / 2);
        break;
    case Qt::Key_Space:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->accept();
        break;
    default:
        TMessageBox::keyReleaseEvent(event);
    }
}
