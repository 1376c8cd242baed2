/* The loader of 32-bit Wine in the Debian 13 root, placed high.
 *
 * Debian 13's packaged 32-bit loader is position-independent. qemu-i386, which
 * runs every i386 program where the kernel runs none, places such a program at
 * 0x00400000: the very address a game's image, fixed there and without
 * relocations, must have. Wine then cannot map the game ("status c0000018").
 * This loader is a fixed-address program at 0xb0000000, above the 2 GiB a
 * 32-bit Windows program owns, and does what the packaged one does: load
 * ntdll.so and hand it the command line. Wine finds its other programs and
 * libraries from ntdll.so's place and starts new processes with this loader.
 */
#include <dlfcn.h>
#include <stdio.h>

/* Wine asks the loader for the ranges a preloader reserved: none here. */
__attribute__((visibility("default"))) void *wine_main_preload_info = NULL;

int main(int argc, char *argv[]) {
  static const char ntdll_path[] = "/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so";
  void *ntdll = dlopen(ntdll_path, RTLD_NOW);
  if (!ntdll) {
    fprintf(stderr, "wine: could not load %s: %s\n", ntdll_path, dlerror());
    return 1;
  }
  void (*wine_main)(int, char **) = (void (*)(int, char **))dlsym(ntdll, "__wine_main");
  if (!wine_main) {
    fprintf(stderr, "wine: __wine_main not found in %s\n", ntdll_path);
    return 1;
  }
  wine_main(argc, argv);
  return 1;
}
