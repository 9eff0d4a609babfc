#include "dialogs/tmoduleresult.h"

#include "core/ttranslator.h"
#include "widgets/tmessagebox.h"

namespace TModuleResult {

QString text(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("Impossibile comunicare\ncon il modulo autodiagnosi.");
    case -4:
        return QStringLiteral("File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service.");
    case -7:
        return QStringLiteral("Impossibile cambiare la velocità di comunicazione\ncon il modulo autodiagnosi.");
    case -8:
    case -10:
        return QStringLiteral("Impossibile comunicare con il modulo bluetooth collegato al visualizzatore: "
                              "verificare che sia collegato allo strumento e che il led sia acceso.");
    case -9:
        return QStringLiteral("Il modulo bluetooth collegato al modulo autodiagnosi non risponde: "
                              "verificare che sia collegato e che il led sia acceso.");
    case -14:
        return QStringLiteral("Errore durante il caricamento del sistema autodiagnosi");
    case -5:
    case -11:
    default:
        return QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");
    }
}

void showMessage(QWidget* parent, const QString& imagesPath, float scale, int code)
{
    TTranslator* tr = TTranslator::getInstance();
    TMessageBox box(parent, imagesPath, 750, 550, scale, 0, 0, true);
    box.setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box.moveCenterParentWidget(false);
    box.init(true, true, true, true);
    box.setText(tr->getTranslation(text(code)), false);
    box.exec();
}

}
