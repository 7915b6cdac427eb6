// SPDX-License-Identifier: MIT
// The floor of the start-up race: a bare Qt Widgets window of the given size (WIDTHxHEIGHT), shown
// at once, nothing else.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int width = 720;
    int height = 346;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2)
        return 2;
    QWidget window;
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
