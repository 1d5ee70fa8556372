/*
 * Creates a label that leaves the parent's image visible around its text. Create builds the native
 * control, copies the parent's two colours and then turns off the background fill; OnPaint draws
 * the text on ports that deliver paint events to it.
 */
#include "TransparentStaticText.h"

#include "SeeThrough.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(CTransparentStaticText, wxStaticText);

wxBEGIN_EVENT_TABLE(CTransparentStaticText, wxStaticText)
    EVT_PAINT(CTransparentStaticText::OnPaint)
wxEND_EVENT_TABLE()

CTransparentStaticText::CTransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                                               const wxPoint& pos, const wxSize& size, long style,
                                               const wxString& name)
{
    Create(parent, id, label, pos, size, style, name);
}

bool CTransparentStaticText::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                                    const wxPoint& pos, const wxSize& size, long style,
                                    const wxString& name)
{
    const bool created = wxStaticText::Create(parent, id, label, pos, size, style | wxTRANSPARENT_WINDOW, name);
    if (created) {
        // The colours are copied as they stand now, so the parent needs its own set before the
        // caption is created.
        SetBackgroundColour(parent->GetBackgroundColour());
        SetBackgroundStyle(wxBG_STYLE_COLOUR);
        SetForegroundColour(parent->GetForegroundColour());
        // The colour stays the caption's value; GTK's label would fill itself with it
        // and hide the panel's image.
        PaintNoBackground(this);
    }
    // On failure the colours and style are left untouched, as there is no native widget to apply
    // them to.
    return created;
}

void CTransparentStaticText::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.DrawText(GetLabel(), 0, 0);
}
