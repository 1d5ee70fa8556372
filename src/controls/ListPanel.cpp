#include "ListPanel.h"

#include "SkinBitmap.h"
#include "SkinChoice.h"

const wxString CListPanel::backgroundFile = "./Resources/gray_panel.bmp";

wxIMPLEMENT_DYNAMIC_CLASS(CListPanel, wxPanel);

wxBEGIN_EVENT_TABLE(CListPanel, wxPanel)
    EVT_PAINT(CListPanel::OnPaint)
    EVT_ERASE_BACKGROUND(CListPanel::OnEraseBackground)
wxEND_EVENT_TABLE()

CListPanel::CListPanel(wxWindow* parent, wxWindowID id)
{
    // The image is read here only for its size; every paint reads it again.
    wxSize size(0, 0);
    if (const wxBitmap bitmap = LoadSkinBitmap(ChosenSkinFile(backgroundFile)); bitmap.IsOk())
        size = bitmap.GetSize();
    Create(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL, "panel");
    SetMinSize(size);
}

void CListPanel::OnPaint(wxPaintEvent&)
{
    PaintSkinBitmap(this, ChosenSkinFile(backgroundFile));
}

void CListPanel::OnEraseBackground(wxEraseEvent&)
{
    // Consumed: the image covers the panel, so erasing first would only flicker.
}
