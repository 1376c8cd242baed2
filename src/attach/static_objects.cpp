// The library's two static objects, in one place so that their order is fixed:
// the binding table is made first and destroyed last, so it outlives both the
// renderer's teardown and the detach sequence that writes it back.
#include "console/bindings.h"
#include "text/text_font.h"

std::vector<Binding> bindings;
TextFont textFont("Arial", 10, FONT_BOLD);
