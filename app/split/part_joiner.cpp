#include "part_joiner.h"

#include <cassert>
#include <vector>

#include "crc16.h"
#include "decrunch.h"
#include "file_system.h"

namespace {

// A file name as messages show it.
wxString shown(const std::string& name)
{
    return wxString::FromUTF8(file_name_shown(name));
}

// What a message calls the set as a whole: the base as the split log shows
// it, or, for parts named one by one, just "the set".
wxString set_label(const part_set* set)
{
    return set->by_base ? shown(set->base + ".xx") : wxString("the set");
}

// Parts as a user counts them, from 1 like the file suffixes.
wxString place(uint32_t index, uint32_t count)
{
    return wxString::Format("part %u of %u", index + 1, count);
}

bool found(part_set_verdict* verdict, part_fault fault, int32_t file, const wxString& message)
{
    *verdict = {fault, file, message};
    return true;
}

bool check_files(const part_set* set, part_set_verdict* verdict)
{
    // Also keeps the comparisons of every part with every other few.
    if (set->files.size() > PART_SET_MAX)
        return found(verdict, PART_TOO_MANY, PART_SET_MAX,
                     shown(set->files[PART_SET_MAX].name) +
                         wxString::Format(": one part more than any set holds (%u)",
                                          unsigned(PART_SET_MAX)));
    for (size_t i = 0; i < set->files.size(); ++i) {
        const part_file& file = set->files[i];
        if (file.fault != PART_SOUND)
            return found(verdict, file.fault, int32_t(i), shown(file.name) + ": " + file.problem);
    }
    if (set->files.empty() && set->by_base)
        return found(verdict, PART_MISSING, -1,
                     set_label(set) + ": missing part 1: " +
                         shown(part_set_file_name(set->base, 0)) +
                         " does not exist");
    if (set->files.empty())
        return found(verdict, PART_MISSING, -1, "no part files given");
    return false;
}

bool same_set(const part_header& a, const part_header& b)
{
    return a.input_length == b.input_length && a.checksum == b.checksum && a.count == b.count;
}

// The first of the shared fields in which `header` differs from the
// reference part's.
wxString difference(const part_header& header, const part_file& reference)
{
    const part_header& known = reference.header;
    if (header.input_length != known.input_length)
        return wxString::Format("input length %u differs from %u in %s", header.input_length,
                                known.input_length, shown(reference.name));
    if (header.checksum != known.checksum)
        return wxString::Format("checksum 0x%04x differs from 0x%04x in %s", header.checksum,
                                known.checksum, shown(reference.name));
    return wxString::Format("part count %u differs from %u in %s", header.count, known.count,
                            shown(reference.name));
}

// The part whose shared fields most parts agree with, so that one damaged
// header is blamed rather than the parts around it; on a tie the one read
// first stands for the set.
size_t reference_part(const std::vector<part_file>& files)
{
    size_t best = 0;
    size_t best_share = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        size_t share = 0;
        for (const part_file& other : files)
            share += same_set(files[i].header, other.header) ? 1 : 0;
        if (share > best_share) {
            best = i;
            best_share = share;
        }
    }
    return best;
}

// Checks that the headers describe one set and that every index is there
// exactly once; fills `order` with the files' positions in index order.
bool check_headers(const part_set* set, std::vector<int32_t>* order, part_set_verdict* verdict)
{
    const std::vector<part_file>& files = set->files;
    const part_file& reference = files[reference_part(files)];
    for (size_t i = 0; i < files.size(); ++i) {
        if (!same_set(files[i].header, reference.header))
            return found(verdict, PART_OTHER_SET, int32_t(i),
                         shown(files[i].name) + ": " + difference(files[i].header, reference) +
                             ": it belongs to another set, or its header is damaged");
    }
    const part_header& shared = reference.header;
    if (shared.input_length > PART_SET_INPUT_MAX)
        return found(verdict, PART_SET_TOO_LONG, -1,
                     set_label(set) + wxString::Format(": the headers give an input length of %u "
                                                       "bytes, more than any set holds (%u)",
                                                       shared.input_length,
                                                       unsigned(PART_SET_INPUT_MAX)));
    const uint32_t count = shared.count;
    order->assign(count, -1);
    for (size_t i = 0; i < files.size(); ++i) {
        const uint32_t index = files[i].header.index;
        if (count == 0)
            return found(verdict, PART_BAD_PLACE, int32_t(i),
                         shown(files[i].name) + ": its header gives a set of 0 parts");
        if (index >= count)
            return found(verdict, PART_BAD_PLACE, int32_t(i),
                         shown(files[i].name) + ": its header makes it " + place(index, count) +
                             ", which no set has");
        int32_t& slot = (*order)[index];
        if (slot >= 0 && files[slot].name == files[i].name)
            return found(verdict, PART_DUPLICATE, int32_t(i),
                         shown(files[i].name) + ": it is named twice");
        if (slot >= 0) {
            // Found by the base, a part's name says which index it should
            // have, so the one whose header disagrees with its name is blamed.
            const bool earlier_misnamed =
                set->by_base && files[slot].name != part_set_file_name(set->base, index);
            const int32_t blamed = earlier_misnamed ? slot : int32_t(i);
            const int32_t other = earlier_misnamed ? int32_t(i) : slot;
            return found(verdict, PART_DUPLICATE, blamed,
                         shown(files[blamed].name) + ": it is " + place(index, count) +
                             ", and so is " +
                             shown(files[other].name));
        }
        slot = int32_t(i);
    }
    for (uint32_t index = 0; index < count; ++index) {
        if ((*order)[index] >= 0)
            continue;
        wxString message = set_label(set) + ": missing " + place(index, count);
        if (set->by_base)
            message += ": " + shown(part_set_file_name(set->base, index)) + " does not exist";
        return found(verdict, PART_MISSING, -1, message);
    }
    return false;
}

uint32_t payload_length(const part_file& file)
{
    return uint32_t(file.bytes.size()) - PART_HEADER_SIZE;
}

// The writer fills every part before the last to its size, and every part
// between the first and the last to the same size, so a part that falls
// short of that was cut, and a last part beyond it came from another split.
bool check_sizes(const part_set* set, const std::vector<int32_t>& order, part_set_verdict* verdict)
{
    const std::vector<part_file>& files = set->files;
    const size_t last = order.size() - 1;
    for (size_t index = 0; index < last; ++index) {
        const part_file& file = files[order[index]];
        if (file.bytes.size() < PART_FILE_MIN)
            return found(verdict, PART_CUT_SHORT, order[index],
                         shown(file.name) + wxString::Format(": it is cut short: it holds %u bytes, but "
                                                      "every part before the last holds %u or more",
                                                      unsigned(file.bytes.size()),
                                                      unsigned(PART_FILE_MIN)));
    }
    if (order.size() < 3)
        return false;
    size_t fullest = 1;
    for (size_t index = 2; index < last; ++index) {
        if (payload_length(files[order[index]]) > payload_length(files[order[fullest]]))
            fullest = index;
    }
    const part_file& full = files[order[fullest]];
    for (size_t index = 1; index <= last; ++index) {
        const part_file& file = files[order[index]];
        const uint32_t carried = payload_length(file);
        if (index < last && carried < payload_length(full))
            return found(verdict, PART_CUT_SHORT, order[index],
                         shown(file.name) + wxString::Format(": it is cut short: it carries %u payload "
                                                      "bytes, %s carries %u",
                                                      carried, shown(full.name), payload_length(full)));
        if (index == last && carried > payload_length(full))
            return found(verdict, PART_OTHER_SET, order[index],
                         shown(file.name) + wxString::Format(": the last part carries %u payload bytes, "
                                                      "more than the %u of %s: it comes from "
                                                      "another split",
                                                      carried, payload_length(full), shown(full.name)));
    }
    return false;
}

// The part whose payload holds byte `position` of the joined stream.
int32_t part_at(const part_set* set, const std::vector<int32_t>& order, int32_t position)
{
    for (int32_t file : order) {
        const int32_t carried = int32_t(payload_length(set->files[file]));
        if (position < carried)
            return file;
        position -= carried;
    }
    return order.back();
}

// Joins the payloads, decrunches them and checks the result. Assumes the
// checks above: every index once, every file a header and a payload within
// PART_FILE_MAX, and an input length within PART_SET_INPUT_MAX.
bool check_stream(const part_set* set, const std::vector<int32_t>& order, byte_buffer* output,
                  part_set_verdict* verdict)
{
    const part_header& shared = set->files[order[0]].header;
    assert(shared.input_length <= PART_SET_INPUT_MAX && order.size() <= PART_SET_MAX);
    byte_buffer stream;
    byte_buffer_init(&stream);
    for (int32_t file : order) {
        const part_file& part = set->files[file];
        byte_buffer_append(&stream, part.bytes.data() + PART_HEADER_SIZE,
                           int32_t(payload_length(part)));
    }
    const int32_t start = byte_buffer_length(output);
    int32_t stop = 0;
    const decrunch_status status =
        decrunch_located(byte_buffer_data(&stream), byte_buffer_length(&stream),
                         int32_t(shared.input_length), output, &stop);
    byte_buffer_release(&stream);

    const int32_t stopped_in = part_at(set, order, stop);
    const wxString stopped_name = shown(set->files[stopped_in].name);
    switch (status) {
    case DECRUNCH_OK:
        break;
    case DECRUNCH_TRUNCATED:
        return found(verdict, PART_STREAM_TRUNCATED, order.back(),
                     shown(set->files[order.back()].name) +
                         ": the stream ends inside this last part: it is cut short, or a payload "
                         "is damaged");
    case DECRUNCH_TOO_LONG:
        return found(verdict, PART_WRONG_LENGTH, stopped_in,
                     stopped_name + wxString::Format(": the stream goes on past the %u bytes the "
                                                   "headers give: this part or one before it is "
                                                   "damaged",
                                                   shared.input_length));
    default:
        return found(verdict, PART_STREAM_BAD, stopped_in,
                     stopped_name + ": the stream does not decode here (" +
                         decrunch_status_text(status) + "): this part or one before it is damaged");
    }
    const uint32_t restored = uint32_t(byte_buffer_length(output) - start);
    if (restored != shared.input_length)
        return found(verdict, PART_WRONG_LENGTH, -1,
                     set_label(set) + wxString::Format(": the stream restores %u bytes, the "
                                                       "headers give %u: a payload is damaged",
                                                       restored, shared.input_length));
    const uint16_t checksum = crc16_of(byte_buffer_data(output) + start, restored);
    if (checksum != shared.checksum)
        return found(verdict, PART_WRONG_CHECKSUM, -1,
                     set_label(set) + wxString::Format(": the restored data has checksum 0x%04x, "
                                                       "the headers give 0x%04x: a payload is "
                                                       "damaged",
                                                       checksum, shared.checksum));
    return false;
}

}  // namespace

part_set_verdict part_set_restore(const part_set* set, byte_buffer* output)
{
    part_set_verdict verdict = {PART_SOUND, -1, wxEmptyString};
    std::vector<int32_t> order;
    // Each check assumes those before it passed; the first fault found stands.
    if (!check_files(set, &verdict) && !check_headers(set, &order, &verdict) &&
        !check_sizes(set, order, &verdict))
        check_stream(set, order, output, &verdict);
    return verdict;
}
