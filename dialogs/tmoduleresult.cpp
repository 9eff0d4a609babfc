/*
 * Picks the text of a module result code from the error table, as worded for the scan dialog, and
 * shows it translated in a modal box.
 */
#include "dialogs/tmoduleresult.h"

#include "core/ttranslator.h"
#include "link/kvomerrortext.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

namespace TModuleResult {

QString text(int code)
{
    return TKvomErrorText::text(code, TKvomErrorText::Reader::ScanDialog);
}

bool showMessage(QWidget* parent, const QString& imagesPath, float scale, int code)
{
    TTranslator* tr = TTranslator::getInstance();
    // The parent may go while the box waits, taking it along.
    auto box = std::make_unique<TMessageBox>(parent, imagesPath, 750, 550, scale, 0, 0, true);
    box->setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    box->setText(tr->getTranslation(text(code)), false);
    // An empty answer means the box went with its parent; a caller that is that parent must return
    // without touching its members.
    return messagebox::ask(std::move(box)).has_value();
}

}
