// SPDX-License-Identifier: MIT
// The Convert command: what a click on 按钮1 ("转换") does.
//
//  1. Read the text of 编辑框1.  When it is empty (no character at all;
//     blanks count), show the task-modal box "请输入需下载的地址", title
//     "信息：", stop icon, one OK button, and end; the output boxes keep their
//     texts.
//  2. Otherwise convert three times, in this order: FlashGet into 编辑框2,
//     QQ Whirlwind into 编辑框3, Thunder into 编辑框4.  Each conversion reads
//     编辑框1 afresh and replaces the whole text of its box with the result.
//
// A link-form input is decoded in each conversion, and a long decode or
// encode lets the window handle its events in between (event_pump.h): what
// is typed into 编辑框1 meanwhile is what the later conversions read.  The
// latest click wins: a click during a conversion only marks itself the
// latest, and the conversion under way stops at its next event check,
// letting go of its buffers, whereupon the command starts over for the
// latest click.  So however often the user clicks, one conversion at a
// time holds memory, and the three boxes never show the forms of two
// different inputs of two clicks.  Between the steps of a conversion of many
// megabytes (reading the input, converting, showing the result) the window
// is served the same way, once a time slice has passed.
// When the window is closed meanwhile, its boxes are gone and the command
// ends without touching them; when storage has run out, it ends too
// (fatal_error.h).
#pragma once

namespace korvel::ui {

class MainWindow;

void ConvertCommand(MainWindow& window);

}  // namespace korvel::ui
