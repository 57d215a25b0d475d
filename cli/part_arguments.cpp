#include "part_arguments.h"

#include <string>
#include <vector>

#include "file_system.h"

void read_part_arguments(char** names, int count, part_set* set)
{
    const std::vector<std::string> paths(names, names + count);
    // The split's default base is the input file itself, so a base that
    // exists as a file is still a base when its first part is there.
    if (count == 1 && (file_kind_of(part_set_file_name(paths[0], 0)) != FILE_MISSING ||
                       file_kind_of(paths[0]) == FILE_MISSING))
        part_set_read_base(set, paths[0]);
    else
        part_set_read_files(set, paths);
}
