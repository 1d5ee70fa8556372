#pragma once
// What the main window asks of the application object. The window finds it behind
// wxTheApp, so any application (Hushwell's own, or a test's) can serve it.

#include <wx/app.h>

class CAppServices {
public:
    // Shows the contents page of the help book.
    virtual void ShowHelp() = 0;

protected:
    ~CAppServices() = default;
};

// The running application's services, or null when the application offers none.
inline CAppServices* GetAppServices()
{
    return dynamic_cast<CAppServices*>(wxTheApp);
}
