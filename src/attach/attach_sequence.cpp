// Attaching to the host and the client at load, and letting go at process
// end (once attached, the library is pinned and never unloaded before then).
// A failed attach is followed by the loader unloading the library, so every
// failure first puts back what the steps before it changed: nothing in the
// host may keep leading into an unloaded library.
#include "attach/attach_sequence.h"

#include "attach/host_version.h"
#include "attach/image_toolkit.h"
#include "console/bindings.h"
#include "console/configuration.h"
#include "link/link_block.h"
#include "overlay/overlay_state.h"
#include "platform/process.h"
#include "render_hooks/direct3d_intercept.h"
#include "render_hooks/host_window_subclass.h"
#include "render_hooks/interception_state.h"

HMODULE hostModule = nullptr;
HANDLE linkMapping = nullptr;

namespace {

constexpr DWORD kAllAccess = 0xF001F;
constexpr char kHostD3dModule[] = "D3D8.DLL";
constexpr char kCreateFunction[] = "Direct3DCreate8";
constexpr char kFatalCaption[] = "Fatal error!";

uintptr_t HostBase() { return reinterpret_cast<uintptr_t>(hostModule); }

void RestoreImport() {
  if (previousDirect3DCreate8 == nullptr) return;
  RedirectImportSlot(kHostD3dModule, kCreateFunction, HostBase(),
                     reinterpret_cast<void*>(previousDirect3DCreate8));
  previousDirect3DCreate8 = nullptr;
}

void CloseLink() {
  if (linkBlock != nullptr) UnmapViewOfFile(linkBlock);
  linkBlock = nullptr;
  if (linkMapping != nullptr) CloseHandle(linkMapping);
  linkMapping = nullptr;
  clientWindow = nullptr;
}

bool Fail(const char* text, const char* caption) {
  CloseLink();
  RestoreImport();
  showFatalMessage(text, caption);
  return false;
}

// The whole block must lie inside the view: a mapping smaller than the block
// would make every later access run off its end.
bool ViewHoldsBlock(const void* view) {
  MEMORY_BASIC_INFORMATION info = {};
  if (VirtualQuery(view, &info, sizeof(info)) == 0) return false;
  return info.RegionSize >= LinkBlockSize;
}

}  // namespace

bool AttachToHost() {
  hostModule = GetModuleHandleA(nullptr);

  void* previous = RedirectImportSlot(kHostD3dModule, kCreateFunction, HostBase(),
                                      reinterpret_cast<void*>(&InterceptDirect3DCreate8));
  if (previous == nullptr) return Fail("Error initializing KEZ dll!", kFatalCaption);
  previousDirect3DCreate8 = reinterpret_cast<Direct3DCreate8Fn>(previous);

  clientWindow = FindWindowA(nullptr, ClientWindowTitle);
  if (clientWindow == nullptr) return Fail("Error intitializing KEZ<->DLL construct!", kFatalCaption);

  linkMapping = OpenFileMappingA(kAllAccess, FALSE, LinkMappingName);
  if (linkMapping == nullptr) return Fail("Error initializing memory!", kFatalCaption);

  void* view = MapViewOfFile(linkMapping, kAllAccess, 0, 0, 0);
  if (view == nullptr) return Fail("Error initializing memory!", kFatalCaption);
  linkBlock = static_cast<LinkBlock*>(view);
  if (!ViewHoldsBlock(view)) return Fail("Error initializing memory!", kFatalCaption);
  linkBlock->typingVisibleStart = VisibleStartValue(linkBlock->typedText);

  SectionInfo bss = {};
  FindSection(".bss", HostBase(), &bss);
  const HostBuild* build = DetectHostVersion(bss);
  if (build == nullptr) return Fail("Failure detecting version of GTA3.  Aborting...", "Fatal Error!");
  HostVersion = {build->playerTableAddress, build->patchAddress};

  PatchHostRoutine(HostVersion.patchAddress);
  CreateDefaultBindings();
  LoadConfiguration();
  return true;
}

void DetachFromHost() {
  SaveConfiguration();
  nameTagsShown = 0;
  scoreboardHeld = 0;
  chatInputMode = 0;
  if (linkMapping != nullptr) CloseHandle(linkMapping);
  linkMapping = nullptr;
  // The window gets its own procedure back, unless something installed after
  // the library's is in front of it: taking ours out would cut that out too.
  if (hostWindow != nullptr) LeaveHostWindow();
}
