#include "tarnvolde_app.h"

#include <wx/icon.h>
#include <wx/intl.h>

#include "main_frame.h"
#include "tarnvolde_version.h"

#include "hatchet_icon.xpm"

wxIMPLEMENT_APP(TarnvoldeApp);

bool TarnvoldeApp::OnInit()
{
    // The base class's OnInit is not called: it would parse the command
    // line, and the program takes no options or arguments.
    const wxIcon icon(hatchet_icon_xpm);
    m_frame = new TarnvoldeMainFrame(nullptr, _("Tarnvolde " TARNVOLDE_VERSION));
    m_frame->SetIcon(icon);
    m_frame->Show();
    SetTopWindow(m_frame);
    return true;
}
