/*
 * Starting values for the overlay; a zero size makes DrawOverlay call TakeLayoutSize.
 */
#include "overlay/overlay_state.h"

int32_t chatInputMode = 0;
int32_t scoreboardHeld = 0;
int32_t nameTagsShown = 1;
float chatBoxHeight = 0.0f;
uint32_t screenWidth = 0;
uint32_t screenHeight = 0;
