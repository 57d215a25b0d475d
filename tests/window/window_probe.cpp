/*
 * Sorts a frame's controls into a struct, fires clicks and text changes at them, and turns a
 * temporary event loop until their effects show.
 */
#include "window_probe.h"

#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

MainWindowControls FindMainWindowControls(wxFrame* frame)
{
    MainWindowControls controls;
    if (frame->GetChildren().empty())
        return controls;
    // Every control is a child of the one panel.
    for (wxWindow* child : frame->GetChildren().front()->GetChildren()) {
        // Pickers and sliders are told apart by position alone: the first found fills one slot and
        // each later one lands in the second, so reordering them in the window swaps the members.
        if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(child)) {
            (controls.input == nullptr ? controls.input : controls.output) = picker;
        } else if (wxSlider* slider = dynamic_cast<wxSlider*>(child)) {
            (controls.firstSize == nullptr ? controls.firstSize : controls.nextSize) = slider;
        } else if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child)) {
            controls.log = text;
        } else if (wxButton* button = dynamic_cast<wxButton*>(child)) {
            const wxString label = button->GetLabel();
            if (label == "170 KiB (1541)")
                controls.preset1541 = button;
            else if (label == "800 KiB (1581)")
                controls.preset1581 = button;
            else if (label == "Go!")
                controls.go = button;
            else if (label == "Quit")
                controls.quit = button;
        }
    }
    return controls;
}

void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

void TypePath(wxFilePickerCtrl* picker, const wxString& path)
{
    // Changing the field's text makes the picker take the path (if it
    // accepts it) and report the change.
    picker->GetTextCtrl()->SetValue(path);
}

bool RunEventLoopUntil(const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    wxGUIEventLoop loop;
    wxTimer timer;
    const wxStopWatch clock;
    // A timer without an owner notifies itself, hence the binding on it. Its ticks wake an
    // otherwise idle loop, so the limit is noticed: 0.2 seconds ends at the first tick past 200
    // ms.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || static_cast<double>(clock.Time()) > seconds * 1000)
            loop.Exit();
    });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    // Asked once more, so a condition met just at the limit still counts.
    return done();
}
