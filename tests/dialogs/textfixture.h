#pragma once
// The text catalogues the module dialogs read, for language "ita", packed by
// the demo packer into an installation folder: parameter and state names,
// infos, units, module messages with their key maps, control-unit names and
// scan texts. Some come only as packed twins, as the installation ships them.

#include "demo/packer/packer.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace dialogtest {

inline bool writeModuleTexts(const QString& installRoot)
{
    QTemporaryDir src;
    if (!src.isValid())
        return false;
    const QString text = src.path() + QStringLiteral("/text/");
    QDir().mkpath(text + QStringLiteral("ita"));
    struct File
    {
        const char* name;
        const char* content;
    };
    const File files[] = {
        {"catalogues.list",
         "languages ita\n"
         "parstates zip   <lang>/param.txt  plugins/diagnosi/text/<lang>/param.zip\n"
         "parstates plain <lang>/stati.txt  plugins/diagnosi/text/<lang>/stati.txt\n"
         "parstates plain <lang>/info.txt   plugins/diagnosi/text/<lang>/info.txt\n"
         "numbered  zip   <lang>/umis.txt   plugins/diagnosi/text/<lang>/umis.zip\n"
         "codes10   zip   <lang>/messag.txt plugins/diagnosi/text/<lang>/messag.zip\n"
         "parstates zip   <lang>/ecu.txt    plugins/diagnosi/text/<lang>/ecu.zip\n"
         "codes10   plain tasti.txt         plugins/diagnosi/text/tasti.txt\n"
         "codes10   plain <lang>/scan.txt   plugins/text/<lang>/scan.txt\n"},
        {"ita/param.txt", "101;Giri F1 motore;Regime del motore\n"},
        {"ita/stati.txt", "201;UP DN S;Tasti del valore\n"},
        {"ita/info.txt",
         "36;Immobilizer;Esito del controllo immobilizer\n301;Telaio;Numero di telaio\n"
         "302;Software;Versione del software\n"},
        {"ita/umis.txt", "giri/min\n\xC2\xB0" "C\n"},
        {"ita/messag.txt",
         "0;Messaggio generico;\n2;Premere F1@ poi altro;\n3;Uscire con F2;\n"
         "7;   Spazi intorno   ;\n30;Ricerca centraline;\n31;Lettura dati;\n"},
        {"ita/ecu.txt", "26;Motore;\n27;Fre@ni;\n272;Cambio;\n"},
        {"tasti.txt", "0;#ESC=5#;\n2;#F1=4#;\n3;#F2=5#;\n"},
        {"ita/scan.txt", "5;ABC;\n197121;Iniezione;\n394500;Cambio automatico;\n"},
    };
    for (const File& f : files) {
        if (!testsupport::writeFile(text + QLatin1String(f.name), QByteArray(f.content)))
            return false;
    }
    return packer::runCommand(QStringLiteral("catalogues"), {src.path(), installRoot}) == 0;
}

} // namespace dialogtest
