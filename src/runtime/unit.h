// How the program addresses the windows and controls that the runtime builds: each one by
// a 32-bit UnitId, its properties by PropertyKind, its events by EventKind.
#pragma once

#include <cstdint>

// The number of a window or of a control. Control numbers are unique across all windows,
// so a control alone also names its window.
enum class UnitId : std::int32_t {};

enum class PropertyKind : std::int32_t {
  Caption,      // text: a window's title, a control's caption
  EditText,     // text: the edit field of a combo box
  Checked,      // integer 1 or 0: check boxes and radio buttons
  Visible,      // integer 1 or 0: the unit's own visible flag
  Disabled,     // integer 1 or 0
  Left,         // integers in pixels: windows in screen coordinates, controls relative
  Top,          //   to their window's client area; Width and Height are outer sizes
  Width,
  Height,
  BackPicture,  // byte string: a canvas's BMP image, empty for none
  CurrentItem,  // integer: index of a combo box's selected item from 0, -1 for none
};

enum class EventKind : std::int32_t {
  Created,           // window: inside the load, hidden, after all its controls exist
  Moved,             // window: inside the load, then on every move
  Resized,           // window: inside the load, then on every size change
  Destroying,        // window: while it is destroyed, its controls still there
  Clicked,           // push button, check box, radio button
  DataArrived,       // TCP client control
  ConnectionClosed,  // TCP client control
  SkinFrameEvent,    // skinned frame control; carries the frame's own event code
};
