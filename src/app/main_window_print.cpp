// Printing the picture of the picture view on one page, centred at three times its size.
#include "app/main_window.h"

#include "printing/print_page.h"

#include <QPainter>

#include <stdexcept>

namespace orbelin {

QPrinter& MainWindow::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void MainWindow::TiskajClick() {
    QPrinter& printer = Printer();
    printer.setDocName(printing::JobTitle(FileListBox1->FileName()));
    if (!PrintDialog1->Execute(printer, this)) return;
    const QSize page(printer.width(), printer.height());
    QPainter canvas;
    if (!canvas.begin(&printer)) throw std::runtime_error("The printer could not be opened.");
    if (!ImageEn1->isHidden() && ImageEn1->HasPicture()) {
        // The PCX picture on view rather than the hidden one behind it, at three times the
        // size the view draws it.
        const QImage& picture = ImageEn1->Picture();
        const QSize onScreen(ZoomedSide(picture.width(), ImageEn1->Zoom()),
                             ZoomedSide(picture.height(), ImageEn1->Zoom()));
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(printing::PicturePlacement(page, onScreen), picture);
    } else if (Graphic* graphic = Image1->Picture().graphic(); graphic && !graphic->Empty()) {
        graphic->Draw(canvas, printing::PicturePlacement(page, Image1->size()));
    }
    canvas.end();
}

} // namespace orbelin
