// The rules that hide the main window behind the tray icon and bring it back. They work
// on any top-level widget, so they run without the rest of the program.
#pragma once

class QWidget;

// The first test of the main window's resize handling. A minimised window becomes
// invisible and its state is set back to normal, so that it comes back at its previous
// size and place. Where the tray cannot bring it back (`trayUsable` false) it stays
// minimised instead, or it would be lost with everything it holds.
// Returns true when the window is minimised: no layout is done then.
bool hideIfMinimised(QWidget *window, bool trayUsable);

// The show rule for a mouse-move report: button state exactly 1 (left button alone)
// makes the window visible. Nothing else: no activation, no change of state, no move.
void showOnLeftButton(QWidget *window, int buttonState);

// Whether the window is hidden behind the tray icon (hidden by hideIfMinimised() and
// not shown since).
bool isHiddenToTray(const QWidget *window);

// Makes a window hidden behind the tray icon visible again where it was when it was
// hidden, at the same size.
void showHiddenWindow(QWidget *window);
