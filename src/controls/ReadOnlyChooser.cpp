/*
 * Hides the caret by attaching a one-rule CSS provider to the entry inside the GTK combo box; on
 * other platforms the call does nothing.
 */
#include "ReadOnlyChooser.h"

#include <wx/combobox.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void HideTextCaret(wxComboBox* chooser)
{
#ifdef __WXGTK__
    auto* combo = static_cast<GtkWidget*>(chooser->GetHandle());
    GtkWidget* entry = combo && GTK_IS_BIN(combo) ? gtk_bin_get_child(GTK_BIN(combo)) : nullptr;
    if (!entry)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "entry { caret-color: transparent; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
    // The entry's style context holds its own reference, so ours is dropped.
    g_object_unref(provider);
#else
    (void)chooser;
#endif
}
