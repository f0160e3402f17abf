#pragma once
// The viewing controller: what the window does with pictures. It opens the file the list
// chooses, the command line names or a drop brings, places, fits, zooms and drags the
// picture, deletes the selected file and refreshes the list. It has no widgets of its own:
// it drives the views and the file panel it is handed.

#include "core/progress.h"
#include "localisation/languages.h"
#include "viewing/geometry.h"
#include "viewing/on_view.h"
#include "viewing/view_zoom.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QImage;
class QPrinter;
class QWidget;

namespace orbelin {

class FileList;
class FolderList;
class Graphic;
class MessageBoxes;
class PictureError;
class PictureView;
class PrintDialog;
class ReadAhead;

class ViewingController : public QObject {
    Q_OBJECT
public:
    // What it drives; everything outlives it.
    struct Parts {
        QWidget* area;            // the picture area, which both views lie in
        PictureView* pictureView; // every picture but PCX, placed in the area
        PictureView* pcxView;     // PCX pictures; covers the whole area while it shows
        FileList* fileList;
        FolderList* folderList;
        QAction* fitMark; // checkable: pictures are fitted as they open
    };
    // Messages go through boxes, in the texts of the language in use.
    ViewingController(const Parts& parts, MessageBoxes& boxes,
                      const localisation::MessageTexts& texts, QObject* parent = nullptr);
    ~ViewingController() override;

    // The file last opened or chosen, even when it failed to open.
    QString currentFileName() const { return currentFileName_; }
    double zoomStep() const { return zoomStep_; }
    bool isPanning() const { return panning_; }
    QPoint panStart() const { return panStart_; }

    // ---- opening ----
    // The file list's selected entry; a failure shows message "10".
    void openSelectedFile();
    // Selects the entry, then opens it (the slideshow's step).
    void openEntry(int index);
    // Opens a file by its path as the command line does: the panel moves to its folder and
    // selects it. False, after the message, when it failed.
    bool openFile(const QString& path);
    // Each item opens in turn as openFile() opens it; each one that opens clears the fit mark.
    void openDroppedFiles(const QList<QUrl>& items);
    // The folder list enters the folder; false, after the message, when it cannot.
    bool enterFolder(const QString& folder);

    // ---- fit and zoom ----
    // Shrinks the picture view into the area and centres it.
    void fitPicture();
    // Sets the fit mark and fits the PCX view when its picture is larger than the area.
    void fitPcxPicture();
    // Whichever view shows: placed at its natural size and fitted as a picture that has just
    // opened is, by the fit mark (every picture in full screen).
    void placeAsOpened();
    // The fit command: off sets the PCX zoom back to 100; on fits the picture on view.
    void toggleFit();
    void zoomIn();
    void zoomOut();

    // ---- the wheel, pinches and the view's keys ----
    // Over either view, Ctrl + wheel zooms by the zoom step about the pointer, a touchpad's
    // pinch by its own factor, and the wheel alone scrolls a picture larger than the area.
    // Points are in the area's coordinates; steps above 0 zoom in, below 0 out.
    void zoomAbout(QPointF point, int steps);
    void scaleAbout(QPointF point, double factor);
    void scrollBy(QPoint delta);
    // The picture on view fitted from its natural size, shrunk only; the fit mark stays.
    void fitToArea();
    // The picture on view at its natural size: one picture pixel to a pixel, placed as an
    // open places it (a side larger than the area from its start).
    void showNaturalSize();
    // At its natural size and centred on both sides, a larger one showing its middle (Ctrl+1).
    void centreAtNaturalSize();
    // Turns the picture on view by quarter turns, clockwise above 0: fitted, it is fitted
    // again; zoomed, it keeps its zoom and its centre. The next file opens upright.
    void turnPicture(int quarters);
    // Quarter turns clockwise of the picture on view, 0 to 3.
    int turnOnView() const;
    // Shows the page step pages on of a file that holds several, as far as the first or last;
    // raises PictureError when it cannot be read.
    void stepPage(int step);
    // While on, every picture that opens is fitted whatever the fit mark says (full screen).
    void setFitEveryPicture(bool on) { fitEveryPicture_ = on; }

    // ---- the list ----
    // Reads the folder again, keeping the selected index; nothing opens.
    void refreshList();
    // Asks, moves the selected file to the trash, then refreshes the list.
    void deleteSelectedFile();

    // A load's progress in percent: the bar shows, and goes at 100 or at the ending report.
    void reportProgress(int percent, ProgressStage stage = ProgressStage::Running);

    // ---- reading ahead ----
    // Once the picture on view is drawn, its neighbours in the list are read and decoded on
    // the pool, the next one the way the user last stepped first, and an open of one of them
    // shows it without reading it again. The neighbour at path is read ahead and decoded.
    bool readAheadReady(const QString& path) const;
    // ---- what is on view ----
    // The file and picture in sight and why the last file tried did not open, for the
    // status bar; the window asks after every command, since any may change it.
    viewing::OnView onView() const;
    // The picture on view failed while it decoded for its first drawing.
    void noteDrawingFailure(const PictureError& error);
    // The picture in sight at its own size, every pixel of it (a photo shown reduced is
    // decoded again in full, as for printing); null when nothing is in sight.
    QImage pictureInSight();
    // The full path of the file whose picture is in sight; empty when none is.
    QString fileInSight() const;

    // Prints the picture on view, three times its size on screen, centred on one page.
    // Raises std::runtime_error when the printer cannot be opened.
    void printPicture(QPrinter& printer, PrintDialog& dialog);

Q_SIGNALS:
    void progressChanged(int percent);
    void progressEnded();
    // The wheel or a pinch zoomed or moved the picture: it comes through no command, so
    // the window hears of it here.
    void viewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The zoom of the view that shows, and of the view a file opens in (PCX files in the view
    // that covers the area, every other in the picture view).
    viewing::ViewZoom& zoomOnView() const;
    viewing::ViewZoom& zoomFor(const QString& path) const;
    viewing::FitRule fitRule() const;
    // Loads path into its view and shows that view; the picture view waits out of sight
    // while it loads when hideWhileLoading. Raises what the load raises.
    void showInItsView(const QString& path, bool hideWhileLoading);
    void load(PictureView& view, const QString& path);
    // The picture the view that shows holds, if it has one in sight.
    Graphic* graphicInSight() const;
    void noteFailure(const QString& path, const std::exception& error);
    int placeInList(const QString& path) const;
    void showMessage(const QString& text);
    QWidget* owner() const;

    // The size, in device pixels, a picture of this natural size is drawn at as it opens.
    QSize openedSize(QSize natural) const;
    void readNeighboursAhead();
    void startPan(int x, int y);
    void pan(int x, int y);

    Parts parts_;
    MessageBoxes& boxes_;
    const localisation::MessageTexts& texts_;
    QString currentFileName_;
    double zoomStep_ = viewing::defaultZoomStep();
    std::unique_ptr<viewing::PlacedZoom> placed_;
    std::unique_ptr<viewing::PercentZoom> percent_;
    bool panning_ = false;
    QPoint panStart_;
    bool fitEveryPicture_ = false;
    int wheelZoom_ = 0; // the wheel's turn toward the next zoom step, in eighths of a degree

    // The file whose picture a view holds (absolute) and its size in bytes.
    struct Shown {
        QString file;
        qint64 bytes = -1;
    };
    Shown& shownIn(const PictureView& view);
    const Shown& shownIn(const PictureView& view) const;
    Shown inPictureView_, inPcxView_;
    std::optional<viewing::LoadFailure> failure_;
    std::unique_ptr<ReadAhead> readAhead_;
    int shownIndex_ = -1; // the list entry last opened
    int step_ = 1;        // +1 when the user last stepped down the list, -1 up
};

} // namespace orbelin
