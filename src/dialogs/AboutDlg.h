#pragma once
// The About box: logo, version, who made Hushwell, a link to its credits, and a list
// that names the sound layer and the libraries under it with their run-time versions,
// the audio formats, Hushwell's licence and the credits of the factory content, read
// from the CREDITS file that ships beside the program, so that the box and the file
// never disagree. Modal; changes nothing. UI thread only.

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxListBox;

class CAboutDlg : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(CAboutDlg);
    wxDECLARE_EVENT_TABLE();

public:
    enum {
        ID_CABOUTDLG = 10022,
        ID_CREDITS_LIST = 10023,
        ID_CREDITS_LINK = 10024,
    };

    CAboutDlg();

    // What the opener's audio engine reports as its version; shown after the sound
    // layer's notice. Set before the box is shown; empty shows no version there.
    void SetAudioEngineVersion(const wxString& version) { audioEngineVersion = version; }
    // What the opener's sound plays through ("PulseAudio 16.1"); empty shows no line.
    void SetOutputName(const wxString& name) { outputName = name; }

    bool Create(wxWindow* parent, wxWindowID id = ID_CABOUTDLG, const wxString& caption = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    // "HushwellLogo.bmp": the icon drawn at 64 pixels from ./Resources/Hushwell.svg, read
    // at every call; the null bitmap for any other name or when it cannot be read.
    wxBitmap GetBitmapResource(const wxString& name);

    // The lines the credits list shows, in order ("   " separates groups).
    std::vector<wxString> CreditLines() const;

private:
    void Init();
    void CreateControls();
    void OnInitDialog(wxInitDialogEvent& event);

    wxListBox* creditsList; // owned by the dialog as its child
    wxString audioEngineVersion;
    wxString outputName;
};
