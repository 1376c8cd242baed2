#pragma once

// The "screenshot" command: fileName may be null for a generated name.
void RunScreenshotCommand(const char* fileName, bool silent);
