// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSplitter;
class QWidget;

namespace kt {

struct Program_State;

// Gives a window the size (and maximized state) and splitter positions its user left it with:
// restored now, from window-layout.ini, and written back there each time the window is hidden or
// closed; each showing brings it wholly onto its screen (Place_On_Screen). The window's object name (as it is when this
// is made: a name given later does not change the key) and each splitter's object name are the keys. Owned by the
// window.
class Window_Memory final : public QObject {
  public:
    Window_Memory(const Program_State& state, QWidget* window, QList<QSplitter*> splitters = {});
    // Writes the window's present layout now.
    void Store() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Restore();
    QString Key(const QString& part) const;

    const Program_State& State;
    QWidget* Window;
    QString Name;
    QList<QSplitter*> Splitters;
};

// Makes a dialog one that can be resized and maximized (a plain window frame with the maximize
// button), keeping its title and close button.
void Allow_Maximize(QWidget* window);

} // namespace kt
