// Message objects of the memory view's soft keys and cursor readout (an
// X-macro list like ui/messages_list.h, kept apart so that only the view and
// the tables include it).
MSG(M_ZoomPlus)
MSG(M_ZoomMoins)
MSG(M_ZoomCurseurs)
MSG(M_PleinePage)
MSG(M_Curseur)
MSG(M_BlocSuivant)
MSG(M_BlocPrecedent)
MSG(M_PageValeurs)
MSG(M_VoiesLogiquesCurs)
