// Finding the main window's controls and working them the way the toolkit
// does when the user clicks or types, for the window's tests and its driver.
#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

struct MainWindowControls {
    wxFilePickerCtrl* input = nullptr;
    wxFilePickerCtrl* output = nullptr;
    wxSlider* firstSize = nullptr;
    wxSlider* nextSize = nullptr;
    wxButton* preset1541 = nullptr;
    wxButton* preset1581 = nullptr;
    wxButton* go = nullptr;
    wxButton* quit = nullptr;
    wxTextCtrl* log = nullptr;
};

// The controls of `frame` by kind, label and order of creation; members that
// are not found stay null.
MainWindowControls FindMainWindowControls(wxFrame* frame);

// Sends the click event that the toolkit sends for a pressed button.
void Click(wxButton* button);

// Types `path` into the picker's text field, as a user choosing a file by name.
void TypePath(wxFilePickerCtrl* picker, const wxString& path);

// Runs the toolkit's event loop until `done` holds or `seconds` have passed;
// returns whether it holds.
bool RunEventLoopUntil(const std::function<bool()>& done, double seconds);
