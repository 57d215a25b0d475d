#include "log_area.h"

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

LogArea::LogArea(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_READONLY)
{
}

void LogArea::ClearText()
{
    SetValue(wxEmptyString);
    m_lineLength = 0;
    m_behindCursor = 0;
}

#ifdef __WXMSW__
bool LogArea::ShowsEnd() const
{
    // The scroll bar's thumb at the bottom, or no scroll bar.
    SCROLLINFO info;
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!::GetScrollInfo(GetHWND(), SB_VERT, &info) || info.nPage == 0)
        return true;
    return info.nPos + static_cast<int>(info.nPage) > info.nMax;
}
#endif

void LogArea::AddText(const wxString& text)
{
#ifdef __WXMSW__
    // Writing text moves the view to it here; where the user has scrolled
    // away from the end, the view is put back. (GTK moves the view only
    // when it showed the end, and only when the cursor need not move.)
    long firstShown = -1;
    if (!ShowsEnd() && HitTest(wxPoint(1, 1), &firstShown) == wxTE_HT_UNKNOWN)
        firstShown = -1;
#endif
    wxString piece;
    for (const wxUniChar c : text) {
        if (c != '\r' && c != '\n') {
            piece += c;
            continue;
        }
        PutPiece(piece);
        piece.clear();
        if (c == '\r') {
            m_behindCursor = m_lineLength;
        } else {
            // A terminal's line feed after a carriage return leaves the
            // rest of the line standing.
            WriteAtEnd("\n");
            m_lineLength = 0;
            m_behindCursor = 0;
        }
    }
    PutPiece(piece);
#ifdef __WXMSW__
    if (firstShown >= 0)
        ShowPosition(firstShown);
#endif
}

void LogArea::PutPiece(const wxString& piece)
{
    if (piece.empty())
        return;
    // The piece replaces as many characters behind the cursor as it has;
    // the rest of the line stays behind it. Everything is written at the
    // end of the text: the line after the cursor is taken off and written
    // again after the piece.
    const long length = static_cast<long>(piece.length());
    const long overwritten = length < m_behindCursor ? length : m_behindCursor;
    wxString text = piece;
    if (m_behindCursor > 0) {
        const long end = GetLastPosition();
        const long cursor = end - m_behindCursor;
        text += GetRange(cursor + overwritten, end);
        Remove(cursor, end);
    }
    WriteAtEnd(text);
    m_behindCursor -= overwritten;
    m_lineLength += length - overwritten;
}

void LogArea::WriteAtEnd(const wxString& text)
{
    // Moving the cursor moves the view to it; it is moved only when the
    // user has put it elsewhere.
    if (GetInsertionPoint() != GetLastPosition())
        SetInsertionPointEnd();
    WriteText(text);
}
