// Message objects of the slow-recording lines of the mode page (an X-macro
// list like ui/messages_list.h, kept apart so that only the page and the
// tables include it).
MSG(M_FichierLent)
LIST(M_TabPeriodeLent)
