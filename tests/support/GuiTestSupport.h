#pragma once
// Helpers for tests that drive real windows on the test display (Xvfb with a window
// manager, as ./test.sh provides). Link hushwell_gui_test_main: it runs GoogleTest
// inside a wx application that registers the image handlers and serves the
// application services the main window asks for (help requests are counted).

#include <functional>

#include "TestSupport.h"

#include <wx/colour.h>

// Processes events, idle handlers and pending deletions until `done` holds or
// timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);

// Processes events for a while, for changes that have no flag to wait on.
void PumpFor(int milliseconds);

// How often help was asked for since the last reset: through the application services
// (the main window's OnHelp) or by a Help command reaching the application object.
int HelpRequests();

// The WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const wxColour& a, const wxColour& b);
void ResetHelpRequests();
