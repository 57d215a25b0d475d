#include "part_arguments.h"

#include <string>
#include <vector>

#include "file_system.h"

namespace {

// Whether the single name `name` is a base: NAME.01 exists, or NAME does not.
// The split's default base is the input file itself, so a base that exists
// as a file is still a base when its first part is there.
bool is_base(const std::string& name)
{
    return file_kind_of(part_set_file_name(name, 0)) != FILE_MISSING ||
           file_kind_of(name) == FILE_MISSING;
}

}  // namespace

void read_part_arguments(char** names, int count, part_set* set)
{
    std::vector<std::string> paths(names, names + count);
    if (count != 1) {
        part_set_read_files(set, paths);
        return;
    }
    // BASE.xx is how the split's log names the set ("Output: BASE.xx").
    static const std::string SET_MARK = ".xx";
    const std::string& name = paths[0];
    if (name.size() > SET_MARK.size() && name.compare(name.size() - SET_MARK.size(), SET_MARK.size(), SET_MARK) == 0 &&
        file_kind_of(name) == FILE_MISSING && file_kind_of(part_set_file_name(name, 0)) == FILE_MISSING)
        part_set_read_base(set, name.substr(0, name.size() - SET_MARK.size()));
    else if (is_base(name))
        part_set_read_base(set, name);
    else
        part_set_read_files(set, paths);
}
