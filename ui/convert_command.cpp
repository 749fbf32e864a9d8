#include "convert_command.h"

#include <QPointer>

#include "desktop.h"
#include "edit_box.h"
#include "event_pump.h"
#include "link.h"
#include "main_window.h"

namespace korvel::ui {

void ConvertCommand(窗口& window) {
  const QPointer<EditBox> input = window.编辑框1();
  struct Conversion {
    LinkScheme scheme;
    QPointer<EditBox> box;
  };
  const Conversion conversions[] = {
      {kFlashGet, window.编辑框2()},
      {kQqWhirlwind, window.编辑框3()},
      {kThunder, window.编辑框4()},
  };

  if (input.isNull()) return;
  if (input->readText() == Text()) {
    CurrentDesktop().ShowMessage({QStringLiteral("请输入需下载的地址"), QStringLiteral("信息："),
                                  QMessageBox::Critical, Qt::ApplicationModal});
    return;
  }

  for (const Conversion& conversion : conversions) {
    // The window may have been closed while an earlier decode let events in.
    if (input.isNull()) return;
    // The window was served up to here (the click, the last box): a decode
    // that ends within one time slice lets no events in.
    RestartEventSlice();
    Text result = ConvertLink(input->readText(), conversion.scheme, 1);
    if (conversion.box.isNull()) return;
    conversion.box->replaceText(result);
  }
}

}  // namespace korvel::ui
