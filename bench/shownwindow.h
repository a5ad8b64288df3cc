// The real main window with the real player, loaded from the ridir29.rbm of the current
// folder, shown and painted once: where the playback benchmarks start. Null (the reason
// printed) when the player cannot be made.
#pragma once

#include "form1.h"
#include "mpvplayer.h"
#include "waitforpaint.h"

#include <QListView>

#include <cstdio>
#include <memory>

inline std::unique_ptr<Form1> shownMainWindow()
{
    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error));
        return nullptr;
    }
    auto form = std::make_unique<Form1>(std::move(created.player));
    form->load();
    form->show();
    waitForPaint(form->list()->viewport());
    return form;
}
