#include "input_drop_target.h"

#include <wx/filename.h>

#include "main_frame.h"

InputDropTarget::InputDropTarget(TarnvoldeMainFrame* frame) : m_frame(frame)
{
}

bool InputDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    // A folder is no input; of several files the first is taken.
    for (const wxString& file : files) {
        if (wxFileName::FileExists(file))
            return m_frame->ChooseInput(file);
    }
    return false;
}
