#pragma once

#include <QIcon>

// The dialogs' 48 x 48 pictures, drawn at run time so that the program carries no image files.
[[nodiscard]] QIcon OkIcon();
[[nodiscard]] QIcon TextInputIcon();
