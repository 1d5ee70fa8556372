#pragma once
// A caption for the skinned panels: it shows only the glyphs of its label, so the
// panel's image stays visible around the text, and it takes its colours from its parent
// when created. UI thread only.

#include <wx/stattext.h>

class CTransparentStaticText : public wxStaticText {
public:
    CTransparentStaticText() = default;
    CTransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                           long style = 0, const wxString& name = "staticText");

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "staticText");

    // Draws the label in black at the top-left corner, filling no background. Virtual
    // so that a derived caption can draw differently. Ports whose static text is a
    // native widget that draws itself (GTK) never deliver paint events to it; there the
    // native label does the same job, glyphs only.
    virtual void OnPaint(wxPaintEvent& event);

private:
    wxDECLARE_DYNAMIC_CLASS(CTransparentStaticText);
    wxDECLARE_EVENT_TABLE();
};
