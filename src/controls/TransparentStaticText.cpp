#include "TransparentStaticText.h"

#include <wx/dcclient.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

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
        SetBackgroundColour(parent->GetBackgroundColour());
        SetBackgroundStyle(wxBG_STYLE_COLOUR);
        SetForegroundColour(parent->GetForegroundColour());
#ifdef __WXGTK__
        // GTK's label would fill itself with the background colour just set. The colour
        // stays the caption's value, but a style of higher priority than the toolkit's
        // keeps the label from painting it, so only the glyphs cover the panel.
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "* { background-color: transparent; background-image: none; }",
                                        -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(m_widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_object_unref(provider);
#endif
    }
    return created;
}

void CTransparentStaticText::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.DrawText(GetLabel(), 0, 0);
}
