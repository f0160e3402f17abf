// Dragging the picture about the area. Qt sends the moves and the release to the view that
// had the press for as long as a button is held, which is the platform's mouse capture.
#include "app/main_window.h"

namespace orbelin {

void MainWindow::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    Panning = true;
    PanStartX = x;
    PanStartY = y;
}

void MainWindow::Image1MouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (!Panning) return;
    // x and y are measured from the moved view, so the grabbed point stays under the
    // pointer without updating the start point.
    Image1->move(Image1->x() + (x - PanStartX), Image1->y());
    Image1->move(Image1->x(), Image1->y() + (y - PanStartY));
}

void MainWindow::Image1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { Panning = false; }

} // namespace orbelin
