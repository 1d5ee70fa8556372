#include "Translations.h"

#include "Catalogs.h"

#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <clocale>

void UseTranslations(const wxString& programFolder)
{
    // Without a generated system locale this fails quietly: wx still reads the
    // environment's language for its own lookup, only the toolkit stays English.
    wxUILocale::UseDefault();
    std::setlocale(LC_NUMERIC, "C");

    const std::string folder = CatalogFolder(programFolder.utf8_string());
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
    // English is the text in the code: with it asked for, or with no catalog for the
    // language asked for, nothing is looked up.
    translations->AddCatalog(wxString::FromUTF8(catalogDomain), wxLANGUAGE_ENGLISH_US);
    BindCatalogs(folder);
}
