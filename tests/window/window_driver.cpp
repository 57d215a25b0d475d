// Opens the main window and works it like a user, for the tests that need a
// process of its own and for scripts/screenshot:
//
//   tarnvolde_window_driver quit|close INPUT OUTPUT_BASE
//       starts a job, and once the crunch runs prints "ending the job" and
//       presses "Quit" (quit) or closes the window as its title-bar button
//       does (close); the process should end at once.
//   tarnvolde_window_driver run INPUT OUTPUT_BASE
//       prints "job started", runs the job to its end and exits with 0; a
//       job that fails fatally ends the process itself.
//   tarnvolde_window_driver screenshot INPUT OUTPUT_BASE PICTURE
//       runs a job to its end in a window enlarged to 800 by 600, so that
//       the log shows more lines, and saves a picture of the window.
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "main_frame.h"
#include "window_probe.h"

namespace {

class WindowDriverApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc < 4 || (argv[1] != "screenshot" && argv[1] != "quit" && argv[1] != "close" && argv[1] != "run") ||
            (argv[1] == "screenshot") != (argc == 5)) {
            fputs("Usage: tarnvolde_window_driver quit|close|run INPUT OUTPUT_BASE\n"
                  "       tarnvolde_window_driver screenshot INPUT OUTPUT_BASE PICTURE\n",
                  stderr);
            return false;
        }
        delete wxLog::SetActiveTarget(new wxLogStderr);
        m_mode = argv[1];
        m_frame = new TarnvoldeMainFrame(nullptr, "Tarnvolde 1.0.0");
        if (m_mode == "screenshot")
            m_frame->SetSize(wxSize(800, 600));
        m_frame->Show();
        m_controls = FindMainWindowControls(m_frame);
        TypePath(m_controls.input, argv[2]);
        TypePath(m_controls.output, argv[3]);
        Click(m_controls.go);
        if (m_mode == "run") {
            fputs("job started\n", stdout);
            fflush(stdout);
        }
        m_timer.Bind(wxEVT_TIMER, &WindowDriverApp::OnTimer, this);
        m_timer.Start(10);
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return m_status;
    }

private:
    void OnTimer(wxTimerEvent&)
    {
        const bool running = !m_controls.go->IsEnabled();
        if (m_mode == "screenshot") {
            if (!running)
                TakePicture();
            return;
        }
        if (m_mode == "run") {
            if (!running)
                Finish(0);
            return;
        }
        if (!running) {
            fputs("the job ended before it could be stopped\n", stdout);
            Finish(3);
            return;
        }
        if (!m_controls.log->GetValue().Contains("Phase 1"))
            return;
        m_timer.Stop();
        fputs("ending the job\n", stdout);
        fflush(stdout);
        if (m_mode == "quit")
            Click(m_controls.quit);
        else
            m_frame->Close();  // what the toolkit does for the title-bar button
        fputs("the process outlived the end of the job\n", stdout);
        Finish(4);
    }

    void TakePicture()
    {
        m_timer.Stop();
        // Let the toolkit paint the final state before the picture, with the
        // window active as it is under the user's hands.
        m_frame->Raise();
        m_controls.go->SetFocus();
        m_frame->Update();
        RunEventLoopUntil([] { return false; }, 0.5);
        const wxString command = "import -window \"" + m_frame->GetTitle() + "\" \"" + argv[4] + "\"";
        Finish(wxExecute(command, wxEXEC_SYNC) == 0 ? 0 : 1);
    }

    void Finish(int status)
    {
        m_status = status;
        m_frame->Destroy();
    }

    wxString m_mode;
    TarnvoldeMainFrame* m_frame = nullptr;
    MainWindowControls m_controls;
    wxTimer m_timer;
    int m_status = 0;
};

}  // namespace

wxIMPLEMENT_APP(WindowDriverApp);
