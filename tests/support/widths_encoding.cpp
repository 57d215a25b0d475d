/*
 * Fills an encoding's four class lists straight from given widths instead of deriving them from
 * matches, and prices single steps under it with match_cost.
 */
#include "widths_encoding.h"

value_class* widths_list(const std::vector<int>& widths, int selector_mode)
{
    return class_list_from_widths(widths.data(), static_cast<int>(widths.size()), selector_mode);
}

WidthsEncoding::WidthsEncoding(const std::vector<int>& lengths, const std::vector<int>& offsets1,
                               const std::vector<int>& offsets2, const std::vector<int>& offsets3)
{
    model.writer = nullptr;
    // This must come before the lists are set, since they are stored through the tables pointer,
    // which holds nothing usable until then.
    encoding_init(&model);
    model.tables->length_list = widths_list(lengths, -1);
    model.tables->offset_lists[OFFSET_LIST_LENGTH_1] = widths_list(offsets1, 2);
    model.tables->offset_lists[OFFSET_LIST_LENGTH_2] = widths_list(offsets2, 4);
    model.tables->offset_lists[OFFSET_LIST_LENGTH_3_UP] = widths_list(offsets3, 4);
}

WidthsEncoding::~WidthsEncoding()
{
    encoding_free_tables(&model);
}

float WidthsEncoding::cost(uint16_t offset, uint16_t length) const
{
    // The step lives only for this call, and its third field is left at zero.
    const match step = {offset, length, 0};
    return match_cost(&step, &model);
}
