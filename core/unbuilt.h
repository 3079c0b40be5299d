// Entry points of the runtime core that are not built yet: the terminal end
// duty of customer-specific variants. A plain empty function in
// core/unbuilt.cpp.
#pragma once

void FIN_BORNES();
