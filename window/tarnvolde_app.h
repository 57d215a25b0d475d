// The application object: opens the main window and lets the toolkit's
// event loop run until that window is gone.
#pragma once

#include <wx/app.h>

class TarnvoldeMainFrame;

class TarnvoldeApp : public wxApp
{
public:
    bool OnInit() override;

private:
    TarnvoldeMainFrame* m_frame = nullptr;  // not owned: the toolkit destroys it
};
