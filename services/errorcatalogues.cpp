/*
 * Unpacks the packed error lists of a text folder into temporary copies and parses them into the
 * SAE and maker catalogues. The reader always builds the SAE catalogue, then uses the list index
 * to turn a positive type into the maker file's stem. The loading variant only puts the layout
 * callback before that same reader.
 */
#include "services/errorcatalogues.h"

#include "core/tparsestrings.h"
#include "core/util.h"
#include "services/cablesettings.h"

#include <QFile>

#include <algorithm>

namespace {

// Letters, digits and "_" only (ASCII), so the stem can only name a file
// beside the catalogues.
bool errorCatalogueStem(const QString& name)
{
    // The empty check is needed because all_of is true for an empty range. "abc_2" passes, while
    // "../x" fails at its first dot.
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
}

} // namespace

TErrorCatalogues loadErrorCatalogues(const QString& textFolder, int errorListType, const QString& layoutFile,
                                     const std::function<void(int)>& setCodeLayout)
{
    // A missing layout file or callback skips only this step; the maker list is still looked up.
    if (errorListType > 0 && setCodeLayout && QFile::exists(layoutFile))
        setCodeLayout(errorListType);
    return readErrorCatalogues(textFolder, errorListType);
}

TErrorCatalogues readErrorCatalogues(const QString& textFolder, int errorListType)
{
    TErrorCatalogues out;
    const QString saeCopy = uniqueTempCopyPath(QStringLiteral("errsae.txt"));
    uncompressCryptedFile(textFolder + QStringLiteral("/errsae.zip"), saeCopy, crypt_constants::contentMaskA);
    const QString listCopy = uniqueTempCopyPath(QStringLiteral("errlist.txt"));
    uncompressFile(textFolder + QStringLiteral("/errlist.zip"), listCopy);
    TParseStrings errorLists(listCopy, false, 10, true);
    out.sae = new TParseErrors(saeCopy, true);

    QString makerCopy;
    if (errorListType > 0) {
        const QString stem = errorLists.getShortDescription(errorListType).trimmed().toLower();
        if (!stem.isEmpty() && errorCatalogueStem(stem)) {
            const QString copy = uniqueTempCopyPath(QStringLiteral("errmake.txt"));
            if (uncompressCryptedFile(textFolder + QLatin1Char('/') + stem + QStringLiteral(".zip"), copy,
                                      crypt_constants::contentMaskA))
                makerCopy = copy;
            else
                QFile::remove(copy);
        }
    }
    // Both pointers may name one object, so code that deletes them must compare them first.
    out.maker = makerCopy.isEmpty() ? out.sae : new TParseErrors(makerCopy, true);
    return out;
}
