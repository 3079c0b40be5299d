// Message objects of the paper page's soft keys (an X-macro list like
// ui/messages_list.h, kept apart so that only the page and the tables
// include it).
MSG(M_TitreBloc)
MSG(M_TracerMemoire)
MSG(M_PeriodeTexte)
MSG(M_NumeroVoie)
MSG(M_NomVoieAnnot)
MSG(M_ValeurAnnot)
MSG(M_ImageFond)
MSG(M_TitrePapier)
LIST(M_TabPeriodeTexte)
LIST(M_TabAnnotValeur)
