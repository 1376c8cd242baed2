// The library's entry point: it exports nothing, so everything starts here.
#include <windows.h>

#include "attach/attach_sequence.h"
#include "text/text_font.h"

namespace {
bool attached = false;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      attached = AttachToHost();
      return attached ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (attached) DetachFromHost();
      attached = false;
      if (reserved != nullptr) {
        // The process is ending: Direct3D may already be torn down and other
        // threads are gone, so the renderer's objects are left to the system
        // instead of being released through a device that no longer answers.
        textFont.device = nullptr;
        textFont.texture = nullptr;
        textFont.vertexBuffer = nullptr;
        textFont.savedStateBlock = textFont.textStateBlock = textFont.panelStateBlock = 0;
      }
      return TRUE;
    default:
      return TRUE;
  }
}
