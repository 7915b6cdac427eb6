// SPDX-License-Identifier: MIT
#include <QApplication>

#include "gui/app/main_window.h"
#include "update/version_check.h"
#include "gui/common/message_box_fit.h"
#include "gui/common/qt_message_boxes.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KT40518"));
    QApplication::setApplicationVersion(kt::Software_Version);
    kt::Install_Message_Box_Fitting(app);
    // The message boxes and the fetcher are declared before the window, so they are destroyed
    // after it, once the event loop has ended.
    kt::Qt_Message_Boxes boxes;
    kt::Qt_Http_Fetch fetch;
    kt::Main_Window window(QCoreApplication::applicationDirPath(), boxes, fetch);
    // The strings come from the window's state, so the boxes can take them only once the window
    // has been built.
    boxes.Use_Strings(window.State().Strings);
    window.show();
    return QApplication::exec();
}
