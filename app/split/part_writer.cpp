// The part writer of the split job.
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>

#include "log_channel.h"
#include "part_set.h"
#include "split_job.h"

bool SplitJob::WriteParts(const uint8_t* stream, uint32_t length, uint32_t inputLength,
                          uint16_t checksum)
{
    const uint32_t count = part_set_count(length, m_firstSize, m_nextSize);
    // The header's single count byte cannot describe a larger set; writing
    // part of it would leave files that no loader can join.
    if (count > PART_SET_MAX) {
        log_printf("Error: %u parts needed, a set holds at most %u\n", count,
                   static_cast<unsigned>(PART_SET_MAX));
        return false;
    }
    // What the whole set occupies on disk, the same in every line.
    const uint32_t setSize = length + PART_HEADER_SIZE * count;

    part_header header = {inputLength, checksum, 0, static_cast<uint8_t>(count)};
    uint32_t written = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t remaining = length - written;
        const uint32_t capacity = part_set_capacity(index, m_firstSize, m_nextSize);
        const uint32_t payload = remaining < capacity ? remaining : capacity;
        const wxString name = part_set_file_name(m_outputBase, index);
        const wxScopedCharBuffer shownName = name.fn_str();
        log_printf("Writing %u of %u bytes to %s...\n", payload + PART_HEADER_SIZE, setSize,
                   shownName.data());

        wxFile file;
        if (!file.Open(name, wxFile::write)) {
            log_printf("Error: Cannot open %s for writing\n", shownName.data());
            return false;
        }
        header.index = static_cast<uint8_t>(index);
        uint8_t headerBytes[PART_HEADER_SIZE];
        part_header_encode(&header, headerBytes);
        if (file.Write(headerBytes, PART_HEADER_SIZE) != PART_HEADER_SIZE ||
            file.Write(stream + written, payload) != payload) {
            log_printf("Error: Write to %s failed\n", shownName.data());
            file.Close();
            return false;
        }
        file.Close();
        if (m_images != NO_DISK_IMAGES &&
            !WriteDiskImage(name, index, headerBytes, stream + written, payload))
            return false;
        written += payload;
    }
    return true;
}

bool SplitJob::WriteDiskImage(const wxString& partName, uint32_t index, const uint8_t* header,
                              const uint8_t* payload, uint32_t payloadSize)
{
    const disk_kind kind = static_cast<disk_kind>(m_images);
    const wxString imageName = partName + disk_image_extension(kind);
    const wxScopedCharBuffer shownName = imageName.fn_str();
    log_printf("Writing disk image %s...\n", shownName.data());

    // The disk and its one file are named after the base's file name and
    // the part's number; the number is the disk id too, so that a drive
    // notices when the next disk goes in.
    const wxString number = part_set_file_name(wxString(), index).Mid(1);
    const std::string base = disk_image_name(wxFileName(m_outputBase).GetFullName().ToStdString());
    const std::string label = base.substr(0, 13);
    std::vector<uint8_t> file(header, header + PART_HEADER_SIZE);
    file.insert(file.end(), payload, payload + payloadSize);
    std::vector<uint8_t> image;
    std::string error;
    if (!disk_image_build(kind, label + " " + number.ToStdString(), number.ToStdString(),
                          label + "." + number.ToStdString(), file.data(),
                          static_cast<uint32_t>(file.size()), &image, &error)) {
        log_printf("Error: %s\n", error.c_str());
        return false;
    }
    wxFile out;
    if (!out.Open(imageName, wxFile::write)) {
        log_printf("Error: Cannot open %s for writing\n", shownName.data());
        return false;
    }
    const bool ok = out.Write(image.data(), image.size()) == image.size();
    out.Close();
    if (!ok) {
        log_printf("Error: Write to %s failed\n", shownName.data());
        return false;
    }
    return true;
}
