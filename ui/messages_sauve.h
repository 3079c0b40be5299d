// Message objects of the block save (an X-macro list like
// ui/messages_list.h, kept apart so that only the save and the tables
// include it).
MSG(M_SansVoieSauve)
