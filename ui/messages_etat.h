// Message objects of the chart's status line and of the block length shown
// on the mode page (an X-macro list like ui/messages_list.h, kept apart so
// that only the pages that draw them and the tables include it).
MSG(M_LigneBaseTemps)
MSG(M_LigneAcquisition)
MSG(M_LigneTrace)
MSG(M_EtatTrace)
MSG(M_LongueurBloc)
MSG(M_Trames)
MSG(M_DureeRemplissage)
HELP(Help_VueMemoire)
