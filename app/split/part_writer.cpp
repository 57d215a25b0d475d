#include "part_writer.h"

#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>

#include "log_channel.h"
#include "part_set.h"

namespace {

// Writes the disk image of one finished part beside its part file.
bool write_disk_image(const part_writer* writer, const wxString& part_name, uint32_t index,
                      const uint8_t* header, const uint8_t* payload, uint32_t payload_size)
{
    const wxString image_name = part_name + disk_image_extension(writer->images);
    const wxScopedCharBuffer shown_name = image_name.fn_str();
    log_printf("Writing disk image %s...\n", shown_name.data());

    // The disk and its one file are named after the base's file name and
    // the part's number; the number is the disk id too, so that a drive
    // notices when the next disk goes in.
    const wxString number = part_set_file_name(wxString(), index).Mid(1);
    const std::string base = disk_image_name(wxFileName(writer->base).GetFullName().ToStdString());
    const std::string label = base.substr(0, 13);
    std::vector<uint8_t> file(header, header + PART_HEADER_SIZE);
    file.insert(file.end(), payload, payload + payload_size);
    std::vector<uint8_t> image;
    std::string error;
    if (!disk_image_build(writer->images, label + " " + number.ToStdString(), number.ToStdString(),
                          label + "." + number.ToStdString(), file.data(),
                          static_cast<uint32_t>(file.size()), &image, &error)) {
        log_printf("Error: %s\n", error.c_str());
        return false;
    }
    wxFile out;
    if (!out.Open(image_name, wxFile::write)) {
        log_printf("Error: Cannot open %s for writing\n", shown_name.data());
        return false;
    }
    const bool ok = out.Write(image.data(), image.size()) == image.size();
    out.Close();
    if (!ok) {
        log_printf("Error: Write to %s failed\n", shown_name.data());
        return false;
    }
    return true;
}

}  // namespace

bool part_writer_write(const part_writer* writer, const uint8_t* stream, uint32_t length,
                       uint32_t input_length, uint16_t checksum)
{
    const uint32_t count = part_set_count(length, writer->first_size, writer->next_size);
    // The header's single count byte cannot describe a larger set; writing
    // part of it would leave files that no loader can join.
    if (count > PART_SET_MAX) {
        log_printf("Error: %u parts needed, a set holds at most %u\n", count,
                   static_cast<unsigned>(PART_SET_MAX));
        return false;
    }
    // What the whole set occupies on disk, the same in every line.
    const uint32_t set_size = length + PART_HEADER_SIZE * count;

    part_header header = {input_length, checksum, 0, static_cast<uint8_t>(count)};
    uint32_t written = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t remaining = length - written;
        const uint32_t capacity = part_set_capacity(index, writer->first_size, writer->next_size);
        const uint32_t payload = remaining < capacity ? remaining : capacity;
        const wxString name = part_set_file_name(writer->base, index);
        const wxScopedCharBuffer shown_name = name.fn_str();
        log_printf("Writing %u of %u bytes to %s...\n", payload + PART_HEADER_SIZE, set_size,
                   shown_name.data());

        wxFile file;
        if (!file.Open(name, wxFile::write)) {
            log_printf("Error: Cannot open %s for writing\n", shown_name.data());
            return false;
        }
        header.index = static_cast<uint8_t>(index);
        uint8_t header_bytes[PART_HEADER_SIZE];
        part_header_encode(&header, header_bytes);
        if (file.Write(header_bytes, PART_HEADER_SIZE) != PART_HEADER_SIZE ||
            file.Write(stream + written, payload) != payload) {
            log_printf("Error: Write to %s failed\n", shown_name.data());
            file.Close();
            return false;
        }
        file.Close();
        if (writer->images != DISK_NONE &&
            !write_disk_image(writer, name, index, header_bytes, stream + written, payload))
            return false;
        written += payload;
    }
    return true;
}
