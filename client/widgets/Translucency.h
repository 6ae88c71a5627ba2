// Whether translucent pixels of a window show what lies below it.
#pragma once

// False on X11 without a compositing manager: there such pixels show black and
// still take clicks, so windows keep to what they paint opaque (the balloon
// cuts itself to its outline, frameless dialogs drop their shadow margin).
bool windowsAreTranslucent();
