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

void showMessage(QWidget* parent, const QString& imagesPath, float scale, int code)
{
    TTranslator* tr = TTranslator::getInstance();
    // The parent may go while the box waits, taking it along.
    messagebox::Guarded<TMessageBox> box(new TMessageBox(parent, imagesPath, 750, 550, scale, 0, 0, true));
    box->setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    box->setText(tr->getTranslation(text(code)), false);
    box.run();
}

}
