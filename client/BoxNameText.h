// A box's name as the client shows it. Any machine that answers the search
// chooses its name, so the windows get it bounded and on one line.
#pragma once

#include <QString>

// At most this many characters of a name are shown (and offered as a tool
// tip); rooms are named like "3rd floor east wing, large meeting room,
// display 2", well below it.
constexpr int kMaxShownBoxNameChars = 128;

// The name on one line (line breaks and other control characters become
// spaces), cut after kMaxShownBoxNameChars characters with "…".
QString boxNameText(const QString& name);
