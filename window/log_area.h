// The read-only log area: shows the job's text as a terminal would, so that
// a progress meter's carriage return redraws its line in place, and keeps
// the user's place when they have scrolled up to read.
#pragma once

#include <wx/textctrl.h>

class LogArea : public wxTextCtrl
{
public:
    LogArea(wxWindow* parent);

    // Adds `text` where a terminal's cursor would put it: "\r" goes back to
    // the start of the last line, and what follows overwrites it; "\n" starts
    // a new line. The view follows the end only while it shows the end.
    void AddText(const wxString& text);
    // Empties the log for a new job.
    void ClearText();

private:
    // Writes `piece` (no line break in it) at the cursor.
    void PutPiece(const wxString& piece);
    void WriteAtEnd(const wxString& text);
#ifdef __WXMSW__
    bool ShowsEnd() const;
#endif

    // Characters of the last line, and how many of them lie behind the
    // cursor (0: the cursor is at the end). Counting from the end keeps
    // positions right whatever the platform counts for a line break.
    long m_lineLength = 0;
    long m_behindCursor = 0;
};
