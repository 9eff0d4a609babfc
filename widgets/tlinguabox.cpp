/*
 * Lets the user pick the interface language from a list read out of an ini file. The box is built
 * small and empty; its first showing calls buildList, which enlarges it, makes the rows and marks
 * the current language. The choice lives in m_selected, which the list's signal and the
 * preselection set through selectLanguage, and Button1_clicked closes the box with that row plus
 * one. languageIni and languageInForce are read at the first showing, so the caller sets them
 * before it.
 */
#include "widgets/tlinguabox.h"

#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"
#include "widgets/sharedpixmap.h"

#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QTextCodec>
#include <QCoreApplication>

#include <memory>

namespace {
constexpr int kLinguaWidth = 300;
constexpr int kLinguaHeight = 320;
constexpr int kListWidth = 700;
constexpr int kListHeight = 560;

QString languageSection(int n)
{
    return QStringLiteral("lingua") + QString::number(n);
}
}

TLinguaBox::TLinguaBox(QWidget* parent, QApplication*, const QString& imageDir, float scale,
                       const QString& caption, int buttons)
    : TMessageBox(parent, imageDir, kLinguaWidth, kLinguaHeight, scale, buttons, 0, true)
{
    init();
    setCaption(caption);
}

TLinguaBox::~TLinguaBox() = default;

void TLinguaBox::init()
{
    // The painted look takes everything from the base, including keys that act on release; the
    // picture look below changes only the three backgrounds and leaves the key flags as they are.
    if (widgetlook::style().type != 0) {
        TMessageBox::init(true, true, true, true);
        return;
    }
    setTitlePixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_l-t") + imageType));
    setButtonAreaPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_l-bp") + imageType));
    setTextPixmap(sharedPixmap(m_imageDir + (m_listShown ? QStringLiteral("/f_lex-s") : QStringLiteral("/f_l-s"))
                          + imageType));
}

void TLinguaBox::selectLanguage(int row)
{
    // A list with no current row reports -1; the last real choice then stays.
    if (row < 0)
        return;
    m_selected = row;
}

void TLinguaBox::Button1_clicked(QString)
{
    // Row 0 answers 1, row 4 answers 5; with nothing chosen -1 becomes 0, the same answer as
    // closing the window.
    done(m_selected + 1);
}

void TLinguaBox::keyPressEvent(QKeyEvent* event)
{
    // The list takes no focus (a focused list would pick its first row by
    // itself when none is in force); the box hands it the moving keys.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        event->accept();
        // A key the list leaves comes back up to the box: it ends here.
        if (lstbxLanguages && !m_forwarding) {
            // Qt offers a key the list ignores to its parents, up to this box. Without the flag
            // the box would send it to the list again, without end.
            m_forwarding = true;
            QCoreApplication::sendEvent(lstbxLanguages, event);
            m_forwarding = false;
            event->accept();
        }
        return;
    default:
        break;
    }
    TMessageBox::keyPressEvent(event);
}

void TLinguaBox::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->accept();
        return;
    default:
        TMessageBox::keyReleaseEvent(event);
    }
}

void TLinguaBox::showEvent(QShowEvent* event)
{
    TMessageBox::showEvent(event);
    // The rows are built once; a box shown again keeps them.
    if (m_listShown)
        return;

    std::unique_ptr<TIniFiles> own;
    TIniFiles* ini = languageIni;
    if (!ini) {
        own = std::make_unique<TIniFiles>(QStringLiteral("language.ini"), false);
        ini = own.get();
    }
    // buildList keeps no pointer to the file, so a local one may end with this function.
    buildList(ini);
    // A file the box opened itself is closed again; the caller's stays open.
}

void TLinguaBox::buildList(TIniFiles* ini)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };

    // Languages are counted by position among the (sorted) sections; a
    // language without a flag picture is not counted.
    int count = 0;
    // The number tested comes from the position, not from the section's name, so the lingua
    // sections must sort first. With lingua1, lingua2, lingua3 and selected, the first three
    // pictured, index 3 fails the name test and count is 3.
    for (unsigned i = 0; i < ini->sections(); ++i) {
        if (!ini->sectionName(i).contains(QStringLiteral("lingua")))
            continue;
        if (!ini->GetStringValue(languageSection(int(i) + 1), QStringLiteral("image"), QString()).isEmpty())
            ++count;
    }

    // Set before init() below, which picks the wide text picture by it.
    m_listShown = true;
    setMinimumSize(S(kListWidth), S(kListHeight));
    setMaximumSize(S(kListWidth), S(kListHeight));
    resize(S(kListWidth), S(kListHeight));
    // The labels need their new size before init(), since the base looks up and paints backgrounds
    // by label size.
    layoutAreas();
    moveCenterParentWidget(false);

    const tStyleSettings& style = widgetlook::style();
    lstbxLanguages = new QListWidget(lblText);
    lstbxLanguages->setObjectName(QStringLiteral("lstbxLanguages"));
    lstbxLanguages->setFocusPolicy(Qt::NoFocus);
    lstbxLanguages->setGeometry(S(10), S(10), width() - S(20), height() - S(130));
    widgetlook::applyFont(lstbxLanguages, QStringLiteral("Arial"), S(12), 63, false);
    QPalette pal = lstbxLanguages->palette();
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::WindowText, style.colorText);
    pal.setColor(QPalette::Base, style.colorBackground);
    pal.setColor(QPalette::Window, style.colorBackground);
    lstbxLanguages->setPalette(pal);
    lstbxLanguages->show();
    connect(lstbxLanguages, &QListWidget::currentRowChanged, this, &TLinguaBox::selectLanguage);

    init();

    // Starts invalid and grows to the largest width and height met: flags of 32x20 and 24x24 give
    // 32x24. With no flag the list keeps its own icon size.
    QSize iconSize;
    for (int n = 1; n <= count; ++n) {
        const QString section = languageSection(n);
        const QString image = ini->GetStringValue(section, QStringLiteral("image"), QString());
        QPixmap flag;
        if (!image.isEmpty())
            flag = sharedPixmap(m_imageDir + QLatin1Char('/') + image);

        QString text;
        const QString codecName =
            ini->GetStringValue(section, QStringLiteral("unicodecodecname"), QStringLiteral("ISO8859-1"));
        QTextCodec* codec = QTextCodec::codecForName(codecName.toLatin1());
        if (TIniKey* key = ini->getKey(section, QStringLiteral("description")))
            text = codec ? codec->toUnicode(key->value()) : QString::fromLatin1(key->value());
        if (ini->GetIntegerValue(section, QStringLiteral("reserve"), 0, 0) != 0)
            text += QLatin1Char(' ') + TTranslator::getInstance()->getTranslation(QStringLiteral("Lingua di default"));

        auto* item = new QListWidgetItem(text, lstbxLanguages);
        if (!flag.isNull()) {
            item->setIcon(QIcon(flag));
            iconSize = iconSize.expandedTo(flag.size());
        }
    }
    if (iconSize.isValid())
        lstbxLanguages->setIconSize(iconSize);

    // Number 3 of 5 selects row 2; 7 of 5 is out of range, and 0 gives row -1, which
    // selectLanguage ignores, so both leave -1.
    m_selected = -1;
    // A language number beyond the listed rows preselects nothing.
    const int current = languageInForce > 0
                            ? languageInForce
                            : ini->GetIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 0, -1);
    if (current - 1 < count)
        selectLanguage(current - 1);
    lstbxLanguages->setCurrentRow(m_selected);
}
