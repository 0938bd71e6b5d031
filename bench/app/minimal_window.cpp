// SPDX-License-Identifier: GPL-3.0-or-later
// Baseline of the start-up benchmark: the least a Qt Widgets program does
// to map one window.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(406, 292);
    window.show();
    return app.exec();
}
