// The library's entry point: it exports nothing, so everything starts here.
//
// Once attached, the library pins itself in the process: the host's import
// entry, the Direct3D function tables and the window's procedure lead into its
// code, and the renderer's device objects are in use on the host's rendering
// thread, so nothing may unload it while the host runs. A FreeLibrary then
// only lowers a count; the detach runs at process end. A failed attach does
// not pin, and the loader unloads the library as usual.
#include <windows.h>

#include "attach/attach_sequence.h"
#include "text/text_font.h"

namespace {
bool attached = false;

// Keeps the module that holds this code loaded until the process ends. Should
// the loader refuse, the library stays as loadable as before, and nothing else
// changes.
void PinThisLibrary() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&PinThisLibrary), &self);
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      attached = AttachToHost();
      if (attached) PinThisLibrary();
      return attached ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (attached) DetachFromHost();
      attached = false;
      if (reserved != nullptr) {
        // The process is ending: Direct3D may already be torn down and other
        // threads are gone, so the renderer's objects are left to the system
        // instead of being released through a device that no longer answers.
        textFont.ForgetDeviceObjects();
      }
      return TRUE;
    default:
      return TRUE;
  }
}
