/*
 * Builds a message box whose text area is a grid with a message label above a progress bar. Both
 * are children of lblText, the text label that comes from TMessageBox, and take their colours from
 * the shared style. Progress arrives from outside through the public bar pointer; the methods here
 * handle the text, the bar's visibility and the result word.
 */
#include "widgets/tprogressbox.h"

#include "core/util.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QGridLayout>
#include <QProgressBar>

TSimpleProgressBox::TSimpleProgressBox(QWidget* parent, const QString& imageDir, int width, int height,
                                       float scale, int buttonCode, int autoCloseMs, bool modal)
    : TMessageBox(parent, imageDir, width, height, scale, buttonCode, autoCloseMs, modal)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    m_layout = new QGridLayout(lblText);
    m_layout->setContentsMargins(S(10), S(10), S(10), S(10));
    m_layout->setSpacing(S(5));

    lblMessage = new TLabel(lblText, "lblMessage");
    lblMessage->setGeometry(0, S(0), S(width), S(height) - S(80));
    lblMessage->setFont(lblText->font());
    lblMessage->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = lblMessage->palette();
    labelPalette.setColor(QPalette::WindowText, widgetlook::style().colorText);
    lblMessage->setPalette(labelPalette);
    m_layout->addWidget(lblMessage, 0, 0, 1, 2);

    const tStyleSettings& style = widgetlook::style();
    prbrProgressBar = new QProgressBar(lblText);
    prbrProgressBar->setObjectName(QStringLiteral("prbrProgressBar"));
    prbrProgressBar->setTextVisible(true);
    QPalette pal = prbrProgressBar->palette();
    pal.setColor(QPalette::Highlight, style.colorText);
    pal.setColor(QPalette::WindowText, style.colorText);
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::Window, style.colorBackground);
    pal.setColor(QPalette::Base, style.colorBackground);
    prbrProgressBar->setPalette(pal);
    m_layout->addWidget(prbrProgressBar, 1, 0, 1, 2);

    // A new QDialog reports 0, which here stands for a pressed button, so without this a polling
    // owner would stop at once.
    QDialog::setResult(-1);
}

TSimpleProgressBox::~TSimpleProgressBox() = default;

void TSimpleProgressBox::setText(const QString& text, bool raw)
{
    m_rawText = raw;
    if (raw) {
        lblMessage->setText(text);
        return;
    }
    // Takes 20 units off for a margin of 10 on either side. The width is read now, so a later
    // resize does not wrap the text again. simplified() turns the caller's line breaks into
    // spaces; only raw text keeps them.
    const int width = lblMessage->width() - CalculateScale(20.0f, m_scale);
    lblMessage->setText(TWordWrapString::getWordWrappedString(text.simplified(), lblMessage->font(), width));
}

void TSimpleProgressBox::showProgress(bool show)
{
    prbrProgressBar->setVisible(show);
}

void TSimpleProgressBox::Button1_clicked(QString)
{
    setResult(0);
}
