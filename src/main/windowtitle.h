// Sets a top-level window's title to exactly the given text, which Qt alone does not
// do: it drops "[*]" as a placeholder and, on X11, replaces an empty title with the
// application's name. A title longer than an entry shown in the list is shortened,
// and its bidirectional controls shown as marks, the same way (see elidedtext.h).
#pragma once

class QString;
class QWidget;

void setExactWindowTitle(QWidget *window, const QString &title);
