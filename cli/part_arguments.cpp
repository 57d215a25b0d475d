#include "part_arguments.h"

#include <wx/filename.h>

#include "cli_support.h"

bool read_part_arguments(const char* command, char** names, int count, part_set* set)
{
    std::vector<wxString> paths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!path_argument(command, names[i], &paths[i]))
            return false;
    }
    // The split's default base is the input file itself, so a base that
    // exists as a file is still a base when its first part is there.
    if (count == 1 && (wxFileName::Exists(part_set_file_name(paths[0], 0), wxFILE_EXISTS_ANY) ||
                       !wxFileName::Exists(paths[0], wxFILE_EXISTS_ANY)))
        part_set_read_base(set, paths[0]);
    else
        part_set_read_files(set, paths);
    return true;
}
