#include "tarnvolde_app.h"

#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/intl.h>

#include <string>

#include "main_frame.h"
#include "part_set.h"
#include "tarnvolde_version.h"

#ifndef __WXMSW__
#include "hatchet_icon.xpm"
#endif

wxIMPLEMENT_APP(TarnvoldeApp);

// The part names' suffix passes the toolkit's translation lookup, like the
// window's texts.
static std::string TranslatedPartName(const char* format)
{
    return std::string(wxGetTranslation(wxString::FromUTF8(format)).utf8_str());
}

bool TarnvoldeApp::OnInit()
{
    // The base class's OnInit is not called: it would parse the command
    // line, and the program takes no options or arguments.
    part_set_set_name_lookup(TranslatedPartName);
    m_frame = new TarnvoldeMainFrame(nullptr, _("Tarnvolde " TARNVOLDE_VERSION));
#ifdef __WXMSW__
    // The executable's own icon resource, with the small sizes the title bar
    // and the task bar take drawn for them.
    m_frame->SetIcons(wxIconBundle("tarnvolde", nullptr));
#else
    m_frame->SetIcon(wxIcon(hatchet_icon_xpm));
#endif
    m_frame->Show();
    SetTopWindow(m_frame);
    return true;
}
