#include "shell/termspage.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "shell/genericpluginform.h"
#include "widgets/messageboxes.h"
#include "widgets/tlicenseagreement.h"

#include <QFile>

namespace termspage {

QString agreementFile()
{
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini");
}

QString termsFile()
{
    return strSubDirFiles + QStringLiteral("plugins/text/") + QGenericForm::getLanguageIdAd()
           + QStringLiteral("/license_agreement.htm");
}

bool termsAccepted(QWidget* parent, const QString& caption, WithoutTerms missing)
{
    {
        TIniFiles ini(agreementFile(), false);
        if (ini.GetBooleanValue(QStringLiteral("agreement"), QStringLiteral("read"), false))
            return true;
    }
    const QString terms = termsFile();
    if (missing == WithoutTerms::Skip && !QFile::exists(terms))
        return false;
    // The page is the parent's child: a screen destroyed while it waits
    // takes it along, and the terms count as not accepted.
    auto page = std::make_unique<TLicenseAgreement>(parent, strImagesPath, scalefactory, caption);
    page->setLicenseFile(terms);
    page->moveCenterParentWidget(false);
    const std::optional<bool> accepted =
        messagebox::ask(std::move(page), [](TLicenseAgreement& box, int code) { return code == 1 && box.accepted(); });
    if (!accepted || !*accepted)
        return false;
    // The ini file is written to a temporary file and renamed into place
    // when it closes.
    TIniFiles ini(agreementFile(), false);
    ini.WriteBooleanValue(QStringLiteral("agreement"), QStringLiteral("read"), true);
    return true;
}

} // namespace termspage
