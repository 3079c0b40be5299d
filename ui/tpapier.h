// The paper page (T_PAPIER is declared with the chart in paper/t_trace.h).
#pragma once

// Background loop, every pass: while a memory chart runs and the paper page
// is shown, the page offers only "Abort" and shows the progress; when the
// chart ends the graph page comes back.
void SUIVI_TRACER_MEM();
