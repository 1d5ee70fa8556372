#include "MasterVolumePanel.h"

#include "SkinBitmap.h"
#include "SkinChoice.h"

const wxString CMasterVolumePanel::backgroundFile = "./Resources/master_volume.bmp";

wxIMPLEMENT_DYNAMIC_CLASS(CMasterVolumePanel, wxPanel);

wxBEGIN_EVENT_TABLE(CMasterVolumePanel, wxPanel)
    EVT_PAINT(CMasterVolumePanel::OnPaint)
    EVT_ERASE_BACKGROUND(CMasterVolumePanel::OnEraseBackground)
wxEND_EVENT_TABLE()

CMasterVolumePanel::CMasterVolumePanel(wxWindow* parent, wxWindowID id)
{
    // The image is read here only for its size; every paint reads it again.
    wxSize size(0, 0);
    if (const wxBitmap bitmap = LoadSkinBitmap(ChosenSkinFile(backgroundFile)); bitmap.IsOk())
        size = bitmap.GetSize();
    Create(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL, "panel");
    SetSizeHints(size, wxDefaultSize, wxDefaultSize);
}

void CMasterVolumePanel::OnPaint(wxPaintEvent&)
{
    PaintSkinBitmap(this, ChosenSkinFile(backgroundFile));
}

void CMasterVolumePanel::OnEraseBackground(wxEraseEvent&)
{
    // Consumed: the image covers the strip, so erasing first would only flicker.
}
