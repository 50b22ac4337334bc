#pragma once
// `fusebox bake`: writes the baked navigation mesh of a scene (engine/nav/NavMeshBake.h), the
// file the build ships beside the scene so that loading it skips the Recast build.
#include "app/headless/Options.h"

namespace fb::app {

// Loads --scene (without waking it), builds its mesh afresh and writes the baked file to --out
// whole or not at all. 0 on success, 1 when the scene cannot be loaded, makes no mesh, or the
// file cannot be written (one line on standard error says which).
int RunBake(const Options& options);

}  // namespace fb::app
