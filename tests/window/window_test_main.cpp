// Runs the window's tests inside the toolkit's main event loop, as the
// program runs its window.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>

namespace {

class WindowTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        // A failed part file is also reported through the toolkit's log; here
        // it goes to stderr rather than to a dialog waiting for a click.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Each test closes its own window; the tests go on.
        SetExitOnFrameDelete(false);
        CallAfter([this] {
            m_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return m_result;
    }

    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override
    {
        ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": "
                      << cond << " " << (msg != nullptr ? msg : wxT(""));
    }

private:
    int m_result = 1;
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does, without a display) needs no window.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new WindowTestApp);
    return wxEntry(argc, argv);
}
