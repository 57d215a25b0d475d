#include "part_joiner.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "crc16.h"
#include "decrunch.h"
#include "disk_image.h"
#include "file_system.h"
#include "text_format.h"

namespace {

// A file name as messages show it.
std::string shown(const std::string& name)
{
    return file_name_shown(name);
}

// What a message calls the set as a whole: the base as the split log shows
// it, or, for parts named one by one, just "the set".
std::string set_label(const part_set* set)
{
    return set->by_base ? shown(set->base + ".xx") : std::string("the set");
}

// Parts as a user counts them, from 1 like the file suffixes.
std::string place(uint32_t index, uint32_t count)
{
    return text_format("part %u of %u", index + 1, count);
}

bool found(part_set_verdict* verdict, part_fault fault, int32_t file, const std::string& message)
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
                         text_format(": one part more than any set holds (%u)",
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
std::string difference(const part_header& header, const part_file& reference)
{
    const part_header& known = reference.header;
    if (header.input_length != known.input_length)
        return text_format("input length %u differs from %u in %s", header.input_length,
                                known.input_length, shown(reference.name).c_str());
    if (header.checksum != known.checksum)
        return text_format("checksum 0x%04x differs from 0x%04x in %s", header.checksum,
                                known.checksum, shown(reference.name).c_str());
    return text_format("part count %u differs from %u in %s", header.count, known.count,
                            shown(reference.name).c_str());
}

uint32_t payload_length(const part_file& file)
{
    return uint32_t(file.bytes.size()) - PART_HEADER_SIZE;
}

// What the payloads decode to when joined in the order of the indexes in
// their headers: false when they do not decode within `limit` bytes, else
// the decoded length and checksum.
bool decoded_payloads(const std::vector<part_file>& files, uint32_t limit, uint32_t* length,
                      uint16_t* checksum)
{
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return files[a].header.index < files[b].header.index;
    });
    byte_buffer stream;
    byte_buffer output;
    byte_buffer_init(&stream);
    byte_buffer_init(&output);
    for (size_t i : order)
        byte_buffer_append(&stream, files[i].bytes.data() + PART_HEADER_SIZE,
                           int32_t(payload_length(files[i])));
    const bool decoded = decrunch(byte_buffer_data(&stream), byte_buffer_length(&stream),
                                  int32_t(limit), &output) == DECRUNCH_OK;
    *length = uint32_t(byte_buffer_length(&output));
    *checksum = crc16_of(byte_buffer_data(&output), *length);
    byte_buffer_release(&stream);
    byte_buffer_release(&output);
    return decoded;
}

// The part whose shared fields most parts agree with, so that one damaged
// header is blamed rather than the parts around it. When several headers
// are each shared by as many parts (one damaged part of two), the evidence
// decides: the header whose input length and checksum the decoded payloads
// have, or else whose count is the number of parts there are; failing both,
// the one read first stands for the set.
size_t reference_part(const std::vector<part_file>& files)
{
    std::vector<size_t> shares(files.size(), 0);
    size_t best_share = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        for (const part_file& other : files)
            shares[i] += same_set(files[i].header, other.header) ? 1 : 0;
        best_share = std::max(best_share, shares[i]);
    }
    std::vector<size_t> tied;
    uint32_t limit = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const bool new_header =
            std::none_of(tied.begin(), tied.end(),
                         [&](size_t t) { return same_set(files[i].header, files[t].header); });
        if (shares[i] == best_share && new_header) {
            tied.push_back(i);
            if (files[i].header.input_length <= PART_SET_INPUT_MAX)
                limit = std::max(limit, files[i].header.input_length);
        }
    }
    if (tied.size() == 1)
        return tied[0];
    uint32_t length = 0;
    uint16_t checksum = 0;
    const bool decoded = decoded_payloads(files, limit, &length, &checksum);
    size_t best = tied[0];
    int best_evidence = -1;
    for (size_t i : tied) {
        const part_header& header = files[i].header;
        const int evidence =
            2 * (decoded && header.input_length == length && header.checksum == checksum) +
            (header.count == files.size());
        if (evidence > best_evidence) {
            best = i;
            best_evidence = evidence;
        }
    }
    return best;
}

// The index that a part's name gives, as the writer names parts (".01" for
// index 0, also before an image's extension), or -1 when it gives none.
int32_t index_in_name(const std::string& name)
{
    std::string stem = name;
    for (disk_kind kind : {DISK_D64, DISK_D81}) {
        const std::string extension = disk_image_extension(kind);
        if (stem.size() > extension.size() &&
            stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0)
            stem.resize(stem.size() - extension.size());
    }
    for (uint32_t index = 0; index < PART_SET_MAX; ++index) {
        const std::string suffix = part_set_file_name(std::string(), index);
        if (stem.size() >= suffix.size() &&
            stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
            return int32_t(index);
    }
    return -1;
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
                     set_label(set) + text_format(": the headers give an input length of %u "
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
            // A part's name says which index it should have, so the one
            // whose header disagrees with its name is blamed.
            const int32_t named = index_in_name(files[slot].name);
            const bool earlier_misnamed = named >= 0 && uint32_t(named) != index &&
                                          index_in_name(files[i].name) == int32_t(index);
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
        std::string message = set_label(set) + ": missing " + place(index, count);
        if (set->by_base)
            message += ": " + shown(part_set_file_name(set->base, index)) + " does not exist";
        return found(verdict, PART_MISSING, -1, message);
    }
    return false;
}

// The writer fills every part before the last to its size, a whole number
// of KiB as both fronts give it, and every part between the first and the
// last to the same size, so a part that falls short of that was cut, and a
// last part beyond it came from another split.
bool check_sizes(const part_set* set, const std::vector<int32_t>& order, part_set_verdict* verdict)
{
    const std::vector<part_file>& files = set->files;
    const size_t last = order.size() - 1;
    for (size_t index = 0; index < last; ++index) {
        const part_file& file = files[order[index]];
        const unsigned size = unsigned(file.bytes.size());
        if (size < PART_FILE_MIN)
            return found(verdict, PART_CUT_SHORT, order[index],
                         shown(file.name) +
                             text_format(": it is cut short: it holds %u bytes, but every "
                                              "part before the last holds %u or more",
                                              size, unsigned(PART_FILE_MIN)));
        if (size % 1024 != 0)
            return found(verdict, PART_CUT_SHORT, order[index],
                         shown(file.name) +
                             text_format(": it holds %u bytes, but every part before the "
                                              "last holds a whole number of KiB: it is cut "
                                              "short or has grown",
                                              size));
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
                         shown(file.name) + text_format(": it is cut short: it carries %u payload "
                                                      "bytes, %s carries %u",
                                                      carried, shown(full.name).c_str(), payload_length(full)));
        if (index == last && carried > payload_length(full))
            return found(verdict, PART_OTHER_SET, order[index],
                         shown(file.name) + text_format(": the last part carries %u payload bytes, "
                                                      "more than the %u of %s: it comes from "
                                                      "another split",
                                                      carried, payload_length(full), shown(full.name).c_str()));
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
    const std::string stopped_name = shown(set->files[stopped_in].name);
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
                     stopped_name + text_format(": the stream goes on past the %u bytes the "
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
                     set_label(set) + text_format(": the stream restores %u bytes, the "
                                                       "headers give %u: a payload is damaged",
                                                       restored, shared.input_length));
    const uint16_t checksum = crc16_of(byte_buffer_data(output) + start, restored);
    if (checksum != shared.checksum)
        return found(verdict, PART_WRONG_CHECKSUM, -1,
                     set_label(set) + text_format(": the restored data has checksum 0x%04x, "
                                                       "the headers give 0x%04x: a payload is "
                                                       "damaged",
                                                       checksum, shared.checksum));
    return false;
}

}  // namespace

part_set_verdict part_set_restore(const part_set* set, byte_buffer* output)
{
    part_set_verdict verdict = {PART_SOUND, -1, std::string()};
    std::vector<int32_t> order;
    // Each check assumes those before it passed; the first fault found stands.
    if (!check_files(set, &verdict) && !check_headers(set, &order, &verdict) &&
        !check_sizes(set, order, &verdict))
        check_stream(set, order, output, &verdict);
    return verdict;
}
