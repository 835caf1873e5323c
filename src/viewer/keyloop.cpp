// The key loop. For now any key leaves the reader.
#include "viewer/keyloop.h"

#include "screen/keyboard.h"

namespace quire {

void KeyLoop(Viewer& viewer) { ReadKey(*viewer.screen); }

}  // namespace quire
