// Files dragged from a file manager onto any part of the main window: the
// first one becomes the job's input, as if chosen in the input picker.
#pragma once

#include <wx/dnd.h>

class TarnvoldeMainFrame;

class InputDropTarget : public wxFileDropTarget
{
public:
    explicit InputDropTarget(TarnvoldeMainFrame* frame);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    TarnvoldeMainFrame* m_frame;  // not owned
};
