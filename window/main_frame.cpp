// Building the main window: its controls, their layout, its handlers.
#include "main_frame.h"

#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "part_sizes.h"
#include "worker_event.h"

// Sets a control's minimum width and keeps the height the toolkit computes.
static void SetMinWidth(wxWindow* control, int width)
{
    control->SetMinSize(wxSize(width, wxDefaultCoord));
}

static wxStaticText* NewLabel(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
}

static wxFilePickerCtrl* NewFilePicker(wxWindow* parent, long style)
{
    wxFilePickerCtrl* picker = new wxFilePickerCtrl(parent, wxID_ANY, wxEmptyString,
                                                    _("Select a file"), _("*"),
                                                    wxDefaultPosition, wxDefaultSize, style);
    SetMinWidth(picker, 300);
    return picker;
}

static wxSlider* NewSizeSlider(wxWindow* parent, int value, int minWidth)
{
    wxSlider* slider = new wxSlider(parent, wxID_ANY, value, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                    wxDefaultPosition, wxDefaultSize, wxSL_LABELS);
    SetMinWidth(slider, minWidth);
    return slider;
}

TarnvoldeMainFrame::TarnvoldeMainFrame(wxWindow* parent, const wxString& title)
{
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(800, 600), wxDEFAULT_FRAME_STYLE);

    wxPanel* panel = new wxPanel(this, wxID_ANY);
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    topSizer->Add(grid, 0, wxEXPAND | wxALL, 20);

    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    grid->Add(NewLabel(panel, _("Input File")), 0, labelFlags, 0);
    m_inputPicker = NewFilePicker(panel, wxFLP_USE_TEXTCTRL | wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    grid->Add(m_inputPicker, 1, wxEXPAND, 0);

    grid->AddSpacer(10);
    grid->AddSpacer(10);

    grid->Add(NewLabel(panel, _("Default sizes")), 0, labelFlags, 0);
    wxBoxSizer* presetSizer = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(presetSizer, 1, wxEXPAND, 0);
    m_preset1541Button = new wxButton(panel, wxID_ANY, _("170 KiB (1541)"));
    presetSizer->Add(m_preset1541Button, 0, 0, 0);
    m_preset1581Button = new wxButton(panel, wxID_ANY, _("800 KiB (1581)"));
    presetSizer->Add(m_preset1581Button, 0, 0, 0);

    // The window starts with the 1541 preset.
    const part_sizes start = part_sizes_preset(DISK_D64);
    grid->Add(NewLabel(panel, _("First file [KiB]")), 1, labelFlags, 0);
    m_firstSizeSlider = NewSizeSlider(panel, static_cast<int>(start.first_kib), 150);
    grid->Add(m_firstSizeSlider, 1, wxEXPAND, 0);

    grid->Add(NewLabel(panel, _("Subsequent files [KiB]")), 0, labelFlags, 0);
    m_nextSizeSlider = NewSizeSlider(panel, static_cast<int>(start.next_kib), 300);
    grid->Add(m_nextSizeSlider, 1, wxEXPAND, 0);

    grid->AddSpacer(10);
    grid->AddSpacer(10);

    grid->Add(NewLabel(panel, _("Output Files (+.01, .02,...)")), 0, labelFlags, 0);
    // No overwrite prompt: a new set replaces the parts of an old one.
    m_outputPicker = NewFilePicker(panel, wxFLP_USE_TEXTCTRL | wxFLP_SAVE);
    grid->Add(m_outputPicker, 1, wxEXPAND, 0);

    // The buttons' horizontal centring has no effect inside a horizontal
    // row, which the toolkit's layout checks would report as a mistake.
    wxSizerFlags::DisableConsistencyChecks();
    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    m_quitButton = new wxButton(panel, wxID_ANY, _("Quit"));
    buttonRow->Add(m_quitButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    buttonRow->AddSpacer(20);
    m_goButton = new wxButton(panel, wxID_ANY, _("Go!"));
    buttonRow->Add(m_goButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);

    topSizer->AddSpacer(10);

    m_log = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY);
    m_log->SetMinSize(wxSize(500, 100));
    topSizer->Add(m_log, 1, wxEXPAND | wxALL, 0);

    panel->SetSizer(topSizer);
    // The window opens at the smallest size the layout needs and cannot be
    // made smaller; extra width goes to the grid's right column, extra
    // height to the log.
    topSizer->SetSizeHints(this);

    Connect(wxID_ANY, wxID_ANY, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(TarnvoldeMainFrame::OnButton));
    Connect(wxID_ANY, wxID_ANY, wxEVT_COMMAND_FILEPICKER_CHANGED,
            wxFileDirPickerEventHandler(TarnvoldeMainFrame::OnFilePickerChanged));
    Connect(wxID_ANY, wxID_ANY, wxEVT_WORKER_MESSAGE,
            wxCommandEventHandler(TarnvoldeMainFrame::OnWorkerEvent));
    Connect(wxID_ANY, wxID_ANY, wxEVT_CLOSE_WINDOW,
            wxCloseEventHandler(TarnvoldeMainFrame::OnClose));
}
