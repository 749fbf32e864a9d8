// SPDX-License-Identifier: MIT
// The frame of the application: start-up, shutdown and the two window
// events that are not the Convert command.
//
// ApplicationMain, in this order:
//  1. initialises the platform: the emergency storage reserve, the toolkit's
//     application object (one line on the standard error stream and exit code
//     -1 when no display can be reached), Qt's Chinese translations, the
//     pending-events handler, and the pictures of the main window
//     ("载入窗口模板数据段出错!" when they cannot be read);
//  2. creates CodecObject;
//  3. registers ReleaseCodec as the exit routine;
//  4. opens the main window (LoadMainWindow), whose created event runs
//     MainWindowCreated before the window is first shown;
//  5. runs the event loop until the window is gone;
//  6. returns 0.  The exit routine then releases CodecObject once, and the
//     process ends with exit code 0.
// A fatal error (fatal_error.h) ends the process with -1 instead, without
// running the exit routine.  Storage that runs out anywhere ends the event
// loop, and the fatal error box is shown here, once the loop has returned.
#pragma once

#include "text.h"

namespace korvel::ui {

class MainWindow;

// The start routine: called once by main().
int ApplicationMain();

// The exit routine: releases CodecObject.
void ReleaseCodec();

// Handler of the main window's created event: SetVisualStyle(1).
void MainWindowCreated();

// Handler of a click on 超级按钮1: opens ChatGroupPageAddress.
void ChatGroupCommand();

// Hands `address` to the desktop's default handler; reports nothing.
void OpenWebPage(const Text& address);

// Builds the main window, binds its events to their handlers and opens it.
// Calls FatalError with "载入启动窗口失败" when the window cannot be built.
MainWindow* LoadMainWindow();

}  // namespace korvel::ui
