#pragma once

#include <QTemporaryDir>

// Qt's file dialogs write their history (every folder they were shown, the sidebar, the view) into
// the user's QtProject.conf when each dialog is destroyed, through a lock file whose retries
// double while another process holds it: stations closing together at a logoff waited seconds on
// each other, and the file collected the data folders of every station the user ran. The
// station's dialogs are told where to start, so Qt's record of them is kept for this run only, in
// a folder of its own that goes with the process. Make one before the first file dialog and keep
// it until the last is gone. On Windows Qt keeps that record in the user's registry, which has no
// such lock, and this changes nothing.
class TQtDialogHistory {
public:
    TQtDialogHistory();
    TQtDialogHistory(const TQtDialogHistory&) = delete;
    TQtDialogHistory& operator=(const TQtDialogHistory&) = delete;

    // Empty when no private folder could be made: Qt then keeps its default.
    [[nodiscard]] QString Folder() const;

private:
    QTemporaryDir m_folder;
};
