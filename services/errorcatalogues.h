#pragma once
// The error catalogues of a language's diagnosis text folder, as the
// diagnosis form and the service-function thread both load them: the SAE
// list, and the maker's list that the vehicle's error-list type names in the
// list index (the SAE list serves again when there is none).

#include <QString>

#include <functional>

class TParseErrors;

struct TErrorCatalogues
{
    TParseErrors* sae = nullptr;
    // The same object as sae when no maker list applies.
    TParseErrors* maker = nullptr;
};

// textFolder: the language's text folder. errorListType: the vehicle's
// error-list type (0 or less: none). setCodeLayout is called with the type
// before the maker list is looked up, when the type is positive and
// layoutFile exists, so the caller sets how codes are written. Unpacked
// copies get names no other use has and go with their catalogue. A stem
// that is not letters, digits and '_' never reaches a path; a maker list
// that does not unscramble leaves the SAE list in its place.
TErrorCatalogues loadErrorCatalogues(const QString& textFolder, int errorListType, const QString& layoutFile,
                                     const std::function<void(int)>& setCodeLayout);
// The same without the layout step, for a thread that is not the screen's:
// the caller sets the code layout itself.
TErrorCatalogues readErrorCatalogues(const QString& textFolder, int errorListType);
