// Opens the main window and works it like a user, for the tests that need a
// process of its own and for scripts/screenshot:
//
//   tarnvolde_window_driver quit|close INPUT OUTPUT_BASE
//       starts a job, and once the crunch runs prints "ending the job" and
//       presses "Quit" (quit) or closes the window as its title-bar button
//       does (close); the question that follows is answered "Yes" and
//       printed as "asked: QUESTION". The process should end soon after,
//       once the job has stopped.
//   tarnvolde_window_driver run INPUT OUTPUT_BASE
//       prints "job started", runs the job to its end and exits with 0; a
//       job that fails fatally ends the process itself.
//   tarnvolde_window_driver screenshot INPUT OUTPUT_BASE PICTURE
//       runs a job in a window made 200 pixels taller, so that the log shows
//       more lines, saves a picture of the window in the middle of the
//       crunch (in its second pass, with the bar a third full and the time
//       left estimated), then stops the job.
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
            m_frame->SetSize(m_frame->GetSize() + wxSize(0, 200));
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
            if (!running) {
                if (!m_pictureTaken)
                    fputs("the job ended before its second pass was a third done with the time "
                          "left estimated\n",
                          stderr);
                Finish(m_pictureTaken ? m_status : 2);
            } else if (!m_pictureTaken && m_controls.progressLine->GetLabel().StartsWith("Pass 2") &&
                       m_controls.progressLine->GetLabel().Contains(" left") &&
                       m_controls.progress->GetValue() >= m_controls.progress->GetRange() / 3)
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
        // The window asks first; the answer is "Yes", and the window goes
        // once the job has stopped, ending the event loop and the process.
        DialogAnswerer yes(wxID_YES);
        if (m_mode == "quit")
            Click(m_controls.quit);
        else
            m_frame->Close();  // what the toolkit does for the title-bar button
        for (const wxString& question : yes.questions)
            printf("asked: %s\n", static_cast<const char*>(question.utf8_str()));
        fflush(stdout);
    }

    void TakePicture()
    {
        m_pictureTaken = true;
        m_timer.Stop();
        // The picture shows the window as it is under the user's hands:
        // painted, and active.
        m_frame->Raise();
        RunEventLoopUntil([] { return false; }, 0.1);
        const wxString command = "import -window \"" + m_frame->GetTitle() + "\" \"" + argv[4] + "\"";
        m_status = wxExecute(command, wxEXEC_SYNC) == 0 ? 0 : 1;
        Click(m_controls.stop);
        m_timer.Start(10);
    }

    void Finish(int status)
    {
        m_timer.Stop();
        m_status = status;
        m_frame->Destroy();
    }

    wxString m_mode;
    TarnvoldeMainFrame* m_frame = nullptr;
    MainWindowControls m_controls;
    wxTimer m_timer;
    bool m_pictureTaken = false;
    int m_status = 0;
};

}  // namespace

wxIMPLEMENT_APP(WindowDriverApp);
