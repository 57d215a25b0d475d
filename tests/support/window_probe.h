// Finding the main window's controls and working them the way the toolkit
// does when the user clicks, types or drops a file, for the window's tests
// and its driver.
#pragma once

#include <functional>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

struct MainWindowControls {
    wxFilePickerCtrl* input = nullptr;
    wxFilePickerCtrl* output = nullptr;
    wxSlider* firstSize = nullptr;
    wxSlider* nextSize = nullptr;
    wxButton* preset1541 = nullptr;
    wxButton* preset1581 = nullptr;
    wxChoice* diskImages = nullptr;
    wxCheckBox* wide = nullptr;
    wxButton* go = nullptr;
    wxButton* stop = nullptr;
    wxButton* quit = nullptr;
    wxGauge* progress = nullptr;
    wxStaticText* progressLine = nullptr;  // the line below the bar
    wxTextCtrl* log = nullptr;
};

// The controls of `frame` by kind, label and order of creation; members that
// are not found stay null.
MainWindowControls FindMainWindowControls(wxFrame* frame);

// Sends the click event that the toolkit sends for a pressed button.
void Click(wxButton* button);

// Picks item `item` of the choice, and sends the event the toolkit sends.
void Choose(wxChoice* choice, int item);

// Ticks or clears the check box, and sends the event the toolkit sends.
void Tick(wxCheckBox* box, bool ticked);

// Types `path` into the picker's text field, as a user choosing a file by name.
void TypePath(wxFilePickerCtrl* picker, const wxString& path);

// Drops `files` onto `window` as a file manager does; returns whether the
// window took them.
bool DropFiles(wxWindow* window, const std::vector<wxString>& files);

// Runs the toolkit's event loop until `done` holds or `seconds` have passed;
// returns whether it holds.
bool RunEventLoopUntil(const std::function<bool()>& done, double seconds);

// While it exists, answers every modal dialog (a message box's question)
// with `answer` (wxID_YES, wxID_NO, ...) instead of showing it, and keeps
// the messages it was asked.
class DialogAnswerer : public wxModalDialogHook
{
public:
    // `before`, when given, runs each time before the answer, as the user's
    // hesitation.
    explicit DialogAnswerer(int answer, std::function<void()> before = nullptr);
    ~DialogAnswerer() override;

    std::vector<wxString> questions;

protected:
    int Enter(wxDialog* dialog) override;

private:
    int m_answer;
    std::function<void()> m_before;
};
