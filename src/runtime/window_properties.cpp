// Reading and writing the properties of the loaded windows and controls from any thread. On
// the UI thread an access goes to the window itself; another thread reads the mirror and
// hands its writes over to the UI thread, which carries them out in the order they were made.
#include "runtime/window_runtime.h"

#include "runtime/loaded_windows.h"
#include "runtime/message_loop.h"
#include "runtime/mirror_upkeep.h"
#include "runtime/program.h"
#include "runtime/property_mirror.h"
#include "runtime/unit_values.h"

namespace {

enum class Caller { UiThread, OtherThread };

// The loaded window for an access, or null when the access is to do nothing (work handed
// over for a window that has gone since). A window never loaded is fatal either way.
std::shared_ptr<LoadedWindow> WindowForAccess(UnitId window, Caller caller) {
  if (auto w = Loaded(window)) return w;
  if (caller == Caller::OtherThread && MirroredWindowPresence(window) != MirrorPresence::NeverLoaded) return nullptr;
  ReportNotLoaded();
}

void WriteOnUiThread(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value,
                     Caller caller) {
  auto w = WindowForAccess(window, caller);
  if (!w) return;
  if (!control) {
    WriteWindowValue(*w, kind, value);
    return;
  }
  LoadedControl* c = w->Find(*control);
  if (!c) ReportNoSuchUnit();
  WriteControlValue(*c, kind, std::move(value));
  // A new picture sends the control no message that the mirror's watch would see.
  if (kind == PropertyKind::BackPicture) MirrorControl(*c);
}

// Whether another thread's access to a window goes ahead: false when it is to do nothing
// (the window has gone, the program's end has begun). Never-loaded windows and controls
// the window does not have are fatal here, on the calling thread.
bool OtherThreadMayAccess(UnitId window, std::optional<UnitId> control) {
  const MirrorPresence presence = MirroredWindowPresence(window);
  if (presence == MirrorPresence::NeverLoaded) {
    if (!ProgramEnding()) ReportNotLoaded();
    return false;
  }
  if (presence == MirrorPresence::Gone || ProgramEnding()) return false;
  if (control && !DescriptionHolds(window, *control)) ReportNoSuchUnit();
  return true;
}

PropertyValue ReadMirrored(const MirroredUnit& m, PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return m.Caption;
    case PropertyKind::Checked: return m.Checked;
    case PropertyKind::Visible: return m.Visible;
    case PropertyKind::Disabled: return m.Disabled;
    case PropertyKind::Left: return m.Left;
    case PropertyKind::Top: return m.Top;
    case PropertyKind::Width: return m.Width;
    case PropertyKind::Height: return m.Height;
    case PropertyKind::BackPicture: return m.Picture ? *m.Picture : ByteString();
    case PropertyKind::CurrentItem: return m.CurrentItem;
  }
  return 0;
}

// Nothing when the access is to do nothing: reads then give 0 or empty of the type asked for.
std::optional<PropertyValue> Read(UnitId window, std::optional<UnitId> control, PropertyKind kind) {
  if (OnUiThread()) {
    auto w = WindowForAccess(window, Caller::UiThread);
    if (!control) return ReadWindowValue(*w, kind);
    LoadedControl* c = w->Find(*control);
    if (!c) ReportNoSuchUnit();
    return ReadControlValue(*c, kind);
  }
  if (!OtherThreadMayAccess(window, control)) return std::nullopt;
  const std::optional<MirroredUnit> m = ReadMirroredUnit(window, control);
  if (!m) return std::nullopt;
  return ReadMirrored(*m, kind);
}

void Write(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value) {
  if (OnUiThread()) {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::UiThread);
    return;
  }
  if (!OtherThreadMayAccess(window, control)) return;
  PostToUiThread([window, control, kind, value = std::move(value)]() mutable {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::OtherThread);
  });
}

template <class T>
T Convert(const std::optional<PropertyValue>& read) {
  if (!read) return T();
  const PropertyValue& value = *read;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return ToInteger(value);
  } else if constexpr (std::is_same_v<T, Text>) {
    return ToTextValue(value);
  } else {
    return ToBytesValue(value);
  }
}

}  // namespace

template <class T>
T ReadControlProperty(UnitId window, UnitId control, PropertyKind kind) {
  return Convert<T>(Read(window, control, kind));
}
template <class T>
T ReadControlProperty(UnitId window, PropertyKind kind) {
  return Convert<T>(Read(window, std::nullopt, kind));
}
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, UnitId, PropertyKind);
template ByteString ReadControlProperty<ByteString>(UnitId, UnitId, PropertyKind);
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, PropertyKind);

void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, std::int32_t value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const Text& value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const ByteString& value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, ByteString&& value) {
  Write(window, control, kind, std::move(value));
}
void WriteControlProperty(UnitId window, PropertyKind kind, std::int32_t value) {
  Write(window, std::nullopt, kind, value);
}
void WriteControlProperty(UnitId window, PropertyKind kind, const Text& value) {
  Write(window, std::nullopt, kind, value);
}
