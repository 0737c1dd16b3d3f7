// Runtime internals: the values of one loaded window or control as the property kinds name
// them, read from and written to the window itself. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <variant>

#include "runtime/loaded_windows.h"
#include "runtime/text.h"
#include "runtime/unit.h"

// A value as read or written, converted to the type asked for: decimal text for integers,
// ToInt for texts.
using PropertyValue = std::variant<std::int32_t, Text, ByteString>;
std::int32_t ToInteger(const PropertyValue& value);
Text ToTextValue(const PropertyValue& value);
ByteString ToBytesValue(const PropertyValue& value);
// A snapshot handed over from the worker is moved, never copied, on its way to the canvas.
ByteString ToBytesValue(PropertyValue&& value);

// Left and Top writes are limited to -32627..32627, Width and Height to 0..32627.
PropertyValue ReadWindowValue(LoadedWindow& window, PropertyKind kind);
void WriteWindowValue(LoadedWindow& window, PropertyKind kind, const PropertyValue& value);
PropertyValue ReadControlValue(LoadedControl& control, PropertyKind kind);
void WriteControlValue(LoadedControl& control, PropertyKind kind, PropertyValue value);

// Left, Top, Width or Height of a window (screen coordinates) or of a control (relative to
// its window's client area); 0 when it cannot be read.
std::int32_t PlaceOf(HWND handle, PropertyKind kind, bool isWindow);

// Selects a combo box's item by index, putting its text into the edit field; an index out of
// range selects nothing and empties the field.
void SelectComboItem(HWND combo, std::int32_t index);
