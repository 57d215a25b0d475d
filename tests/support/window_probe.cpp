/*
 * Finds the main window's controls and drives them from code. The helpers set a control's state
 * where needed and hand its handlers a synthetic event, which has been handled by the time they
 * return. RunEventLoopUntil is for what happens later, such as timers and posted events, and
 * DialogAnswerer keeps modal dialogs from blocking the run.
 */
#include "window_probe.h"

#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

MainWindowControls FindMainWindowControls(wxFrame* frame)
{
    MainWindowControls controls;
    // Without a panel all members stay null, so callers must check before use.
    if (frame->GetChildren().empty())
        return controls;
    // Every control is a child of the one panel.
    for (wxWindow* child : frame->GetChildren().front()->GetChildren()) {
        // Only direct children are walked, so a picker's own text field is not mistaken for the
        // log. The first picker found is the input, the next the output; the sliders follow the
        // same rule.
        if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(child)) {
            (controls.input == nullptr ? controls.input : controls.output) = picker;
        } else if (wxSlider* slider = dynamic_cast<wxSlider*>(child)) {
            (controls.firstSize == nullptr ? controls.firstSize : controls.nextSize) = slider;
        } else if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child)) {
            controls.log = text;
        } else if (wxChoice* choice = dynamic_cast<wxChoice*>(child)) {
            controls.diskImages = choice;
        } else if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(child)) {
            controls.wide = box;
        } else if (wxGauge* gauge = dynamic_cast<wxGauge*>(child)) {
            controls.progress = gauge;
        } else if (wxStaticText* line = dynamic_cast<wxStaticText*>(child)) {
            // The labels come before the bar, its line right after it.
            if (controls.progress != nullptr && controls.progressLine == nullptr)
                controls.progressLine = line;
        } else if (wxButton* button = dynamic_cast<wxButton*>(child)) {
            // Labels must match exactly: rewording one, or adding an '&' mnemonic, leaves its
            // member null.
            const wxString label = button->GetLabel();
            if (label == "170 KiB (1541)")
                controls.preset1541 = button;
            else if (label == "800 KiB (1581)")
                controls.preset1581 = button;
            else if (label == "Go!")
                controls.go = button;
            else if (label == "Stop")
                controls.stop = button;
            else if (label == "Quit")
                controls.quit = button;
        }
    }
    return controls;
}

void Click(wxButton* button)
{
    // The event goes straight to the handlers, even if the button is disabled; a test that cares
    // must check IsEnabled() itself.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

void Choose(wxChoice* choice, int item)
{
    // SetSelection sends no event of its own, so the handlers would miss the change without the
    // one below.
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->HandleWindowEvent(event);
}

void Tick(wxCheckBox* box, bool ticked)
{
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(ticked ? 1 : 0);
    box->HandleWindowEvent(event);
}

void TypePath(wxFilePickerCtrl* picker, const wxString& path)
{
    // Changing the field's text makes the picker take the path (if it
    // accepts it) and report the change.
    picker->GetTextCtrl()->SetValue(path);
}

bool DropFiles(wxWindow* window, const std::vector<wxString>& files)
{
    // What the toolkit calls once the drag has ended over the window.
    wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(window->GetDropTarget());
    wxArrayString names;
    for (const wxString& file : files)
        names.Add(file);
    // False both when the window has no file drop target and when the target refuses the files.
    return target != nullptr && target->OnDropFiles(1, 1, names);
}

bool RunEventLoopUntil(const std::function<bool()>& done, double seconds)
{
    // A condition that already holds returns at once, without handling any event.
    if (done())
        return true;
    wxGUIEventLoop loop;
    wxTimer timer;
    const wxStopWatch clock;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || static_cast<double>(clock.Time()) > seconds * 1000)
            loop.Exit();
    });
    // The timer wakes the loop every 5 ms, so the condition and the deadline are checked even when
    // nothing else happens.
    timer.Start(5);
    loop.Run();
    timer.Stop();
    // Asked once more, so `done` must bear repeated calls.
    return done();
}

DialogAnswerer::DialogAnswerer(int answer, std::function<void()> before)
    : m_answer(answer), m_before(std::move(before))
{
    Register();
}

DialogAnswerer::~DialogAnswerer()
{
    Unregister();
}

int DialogAnswerer::Enter(wxDialog* dialog)
{
    const wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    // Recorded before m_before runs, so the callback can already see the question. Dialogs other
    // than message boxes leave their title.
    questions.push_back(box != nullptr ? box->GetMessage() : dialog->GetTitle());
    if (m_before)
        m_before();
    // Any value but wxID_NONE becomes ShowModal's result without the dialog appearing; wxID_NONE
    // would let it show.
    return m_answer;
}
