// The stock library. Its entry points are written with
// their windows, each through the frame of libs/common/EntryPoint.h:
//   TRADIVO_ENTRY void <entry>(...) { tdv::libs::RunEntryPoint(...); }
#include "libs/common/EntryPoint.h"
