#include "widgets/tlicenseagreement.h"

#include "core/installedfile.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tbuttonimage.h"
#include "widgets/thelpbox.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"
#include "widgets/widgetslog.h"

#include <QButtonGroup>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

QPixmap* TLicenseAgreement::pmTitleSelectBox = nullptr;
QPixmap* TLicenseAgreement::pmTextSelectBox = nullptr;
QPixmap* TLicenseAgreement::pmButtonsSelectBox = nullptr;

namespace {
constexpr int kLicenseWidth = 800;
constexpr int kLicenseHeight = 600;
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 200, 0);
const QColor kBlack(0, 0, 0);
}

TLicenseAgreement::TLicenseAgreement(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TMessageBox(parent, imageDir, kLicenseWidth, kLicenseHeight, scale, 0, 0, true)
{
    init();
    // Most callers give no caption: the bar then names the page rather than
    // stay empty.
    setCaption(caption.isEmpty() ? TTranslator::getInstance()->getTranslation(QStringLiteral("Condizioni d'uso"))
                                 : caption);

    txtbwsLicense = addPageViewer(lblText, m_scale, m_layout);

    btngrpRadioButtonGroup = new QGroupBox(lblText);
    btngrpRadioButtonGroup->setObjectName(QStringLiteral("btngrpRadioButtonGroup"));
    btngrpRadioButtonGroup->setFlat(true);
    btngrpRadioButtonGroup->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(btngrpRadioButtonGroup);

    m_radioLayout = new QGridLayout(btngrpRadioButtonGroup);
    m_radioLayout->setContentsMargins(4, 4, 4, 4);

    TTranslator* tr = TTranslator::getInstance();
    rdbtnAcceptButton = new QRadioButton(tr->getTranslation(QStringLiteral("Accetto")), btngrpRadioButtonGroup);
    rdbtnAcceptButton->setObjectName(QStringLiteral("rdbtnAcceptButton"));
    rdbtnDenyButton = new QRadioButton(tr->getTranslation(QStringLiteral("Non accetto")), btngrpRadioButtonGroup);
    rdbtnDenyButton->setObjectName(QStringLiteral("rdbtnDenyButton"));
    m_exclusive = new QButtonGroup(this);
    m_exclusive->setObjectName(QStringLiteral("btngrpExclusive"));
    for (QRadioButton* b : {rdbtnAcceptButton, rdbtnDenyButton}) {
        // The arrows switch the choice through the page, not the focus.
        b->setFocusPolicy(Qt::NoFocus);
        m_exclusive->addButton(b);
    }
    rdbtnDenyButton->setChecked(true);
    setTextColour(rdbtnDenyButton, kRed);
    m_radioLayout->addWidget(rdbtnAcceptButton, 0, 0, Qt::AlignHCenter);
    m_radioLayout->addWidget(rdbtnDenyButton, 0, 1, Qt::AlignHCenter);
}

TLicenseAgreement::~TLicenseAgreement() = default;

void TLicenseAgreement::init()
{
    if (widgetlook::style().type != 0) {
        TMessageBox::init(true, true, true, true);
        return;
    }
    applySelectBoxPictures(pmTitleSelectBox, pmTextSelectBox, pmButtonsSelectBox);
}

void TLicenseAgreement::setLicenseText(const QString& text)
{
    txtbwsLicense->setHtml(text);
}

void TLicenseAgreement::setLicenseFile(const QString& file)
{
    QFile f(file);
    if (!installedfile::open(f)) {
        qCWarning(lcWidgets, "terms page %s cannot be read: %s", qPrintable(file), qPrintable(f.errorString()));
        return;
    }
    setLicenseText(decodeHtmlPage(f.readAll()));
}

bool TLicenseAgreement::accepted() const
{
    return rdbtnAcceptButton->isChecked() && !rdbtnDenyButton->isChecked();
}

void TLicenseAgreement::Button1_clicked(QString)
{
    done(accepted() ? 1 : 0);
}

void TLicenseAgreement::setTextColour(QRadioButton* button, const QColor& colour)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    button->setPalette(pal);
}

void TLicenseAgreement::switchChoice()
{
    if (rdbtnDenyButton->isChecked()) {
        rdbtnAcceptButton->setChecked(true);
        setTextColour(rdbtnDenyButton, kBlack);
        setTextColour(rdbtnAcceptButton, kGreen);
    } else {
        rdbtnDenyButton->setChecked(true);
        setTextColour(rdbtnDenyButton, kRed);
        setTextColour(rdbtnAcceptButton, kBlack);
    }
}

void TLicenseAgreement::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc does not refuse the terms: it closes the page with the choice made.
        if (Button1)
            Button1->Click();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Once a stroke, on its press: a held arrow switched at each repeat,
        // or at each pair of repeats a window system short of time sends as
        // a plain release and press, would leave the choice to their count.
        if (!event->isAutoRepeat())
            switchChoice();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The viewer takes no focus: the page scrolls by half its height a
        // stroke, as the help does, down to its last paragraph.
        QScrollBar* bar = txtbwsLicense->verticalScrollBar();
        const int step = qMax(1, txtbwsLicense->viewport()->height() / 2);
        bar->setValue(bar->value() + (event->key() == Qt::Key_Down ? step : -step));
        break;
    }
    default:
        break;
    }
}

void TLicenseAgreement::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Button1_clicked(QString());
        break;
    default:
        break;
    }
}
