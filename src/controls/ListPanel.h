#pragma once
// The skinned container of one cluster's caption, list and volume slider in Advanced
// mode. It paints "gray_panel.bmp" as its whole background, takes the image's size as
// its own, and never erases, so no flat colour flashes before the image. UI thread only.

#include <wx/panel.h>

class CListPanel : public wxPanel {
public:
    CListPanel() = default;
    CListPanel(wxWindow* parent, wxWindowID id);

    static const wxString backgroundFile;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CListPanel);
    wxDECLARE_EVENT_TABLE();
};
