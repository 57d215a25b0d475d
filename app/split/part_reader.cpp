#include "part_reader.h"

#include "disk_image.h"

#include <cstring>
#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {

void set_fault(part_file* file, part_fault fault, const wxString& problem)
{
    file->fault = fault;
    file->problem = problem;
}

// Loads at most PART_FILE_MAX + 1 bytes: enough to tell a file that is too
// large, whatever it claims to hold or keeps growing to.
bool load_bounded(const wxString& name, std::vector<uint8_t>* bytes, wxString* reason)
{
    wxFile in;
    if (!in.Open(name, wxFile::read)) {
        *reason = wxSysErrorMsgStr(wxSysErrorCode());
        return false;
    }
    bytes->resize(PART_FILE_MAX + 1);
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t count = in.Read(bytes->data() + got, bytes->size() - got);
        if (count == wxInvalidOffset) {
            *reason = wxSysErrorMsgStr(wxSysErrorCode());
            return false;
        }
        if (count == 0)
            break;
        got += static_cast<size_t>(count);
    }
    bytes->resize(got);
    return true;
}

// A disk image made by the split job holds its part as the one program file
// on the disk: the part stands in for the image. Anything else of an image's
// size is left to be judged as a part file. False when the image is broken.
bool take_from_disk_image(part_file* file)
{
    disk_kind kind;
    if (!disk_image_kind_of_size(file->bytes.size(), &kind) ||
        (file->bytes.size() >= sizeof PART_MAGIC && memcmp(file->bytes.data(), PART_MAGIC, sizeof PART_MAGIC) == 0))
        return true;
    std::vector<uint8_t> part;
    std::string error;
    if (!disk_image_read_first_file(file->bytes.data(), file->bytes.size(), &part, &error)) {
        set_fault(file, PART_UNREADABLE, "is a disk image but " + wxString(error));
        return false;
    }
    file->bytes.swap(part);
    return true;
}

}  // namespace

void part_file_inspect(part_file* file)
{
    set_fault(file, PART_SOUND, wxEmptyString);
    const size_t size = file->bytes.size();
    if (size == 0)
        set_fault(file, PART_TOO_SHORT, "is empty");
    else if (size < PART_HEADER_SIZE)
        set_fault(file, PART_TOO_SHORT,
                  wxString::Format("holds only %u bytes, less than a part header", unsigned(size)));
    else if (size > PART_FILE_MAX)
        set_fault(file, PART_TOO_LARGE,
                  wxString::Format("is larger than any part file (%u bytes at most)",
                                   unsigned(PART_FILE_MAX)));
    else if (!part_header_decode(file->bytes.data(), &file->header))
        set_fault(file, PART_BAD_MAGIC, "has the wrong magic: it is not a part file");
    else if (size == PART_HEADER_SIZE)
        set_fault(file, PART_NO_PAYLOAD, "holds a part header and no payload");
}

part_file part_file_read(const wxString& name)
{
    // The reasons below are this reader's own messages; the toolkit would
    // add its own for a failed open.
    wxLogNull quiet;
    part_file file;
    file.name = name;
    wxString reason;
    if (wxFileName::DirExists(name))
        set_fault(&file, PART_UNREADABLE, "is a folder, not a part file");
    else if (!wxFileName::Exists(name, wxFILE_EXISTS_ANY))
        set_fault(&file, PART_UNREADABLE, "does not exist");
    // A device or a pipe could block the reader or never end.
    else if (!wxFileName::FileExists(name))
        set_fault(&file, PART_UNREADABLE, "is not a regular file");
    else if (!load_bounded(name, &file.bytes, &reason))
        set_fault(&file, PART_UNREADABLE, "cannot be read: " + reason);
    else if (!take_from_disk_image(&file))
        return file;
    else
        part_file_inspect(&file);
    return file;
}

void part_set_read_base(part_set* set, const wxString& base)
{
    set->by_base = true;
    set->base = base;
    set->files.clear();
    const wxString first = part_set_file_name(base, 0);
    if (!wxFileName::Exists(first, wxFILE_EXISTS_ANY))
        return;
    set->files.push_back(part_file_read(first));
    if (set->files[0].fault != PART_SOUND)
        return;
    const uint32_t count = set->files[0].header.count;
    for (uint32_t index = 1; index < count; ++index) {
        const wxString name = part_set_file_name(base, index);
        if (wxFileName::Exists(name, wxFILE_EXISTS_ANY))
            set->files.push_back(part_file_read(name));
    }
}

void part_set_read_files(part_set* set, const std::vector<wxString>& names)
{
    set->by_base = false;
    set->base.clear();
    set->files.clear();
    for (const wxString& name : names)
        set->files.push_back(part_file_read(name));
}
