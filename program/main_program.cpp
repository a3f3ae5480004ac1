// The main program: header comments, set-up blocks, subprograms and body through the host, M2. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_main_questions(void) { return 0; }

int TP_CDECL pp_main(void) { return 0; }

}  // namespace turretpost
