#pragma once
// The skinned strip that carries the master volume slider. It paints
// "master_volume.bmp" as its whole background, takes the image's size as its own and
// never erases. UI thread only.

#include <wx/panel.h>

class CMasterVolumePanel : public wxPanel {
public:
    CMasterVolumePanel() = default;
    CMasterVolumePanel(wxWindow* parent, wxWindowID id);

    static const wxString backgroundFile;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CMasterVolumePanel);
    wxDECLARE_EVENT_TABLE();
};
