#include "runtime/window_runtime.h"

// First landing: the interface compiles and links; the windows follow.

void InitRuntime(std::span<const WindowTemplate* const>) {}
bool LoadWindow(UnitId) { return false; }
void LoadStartWindow(UnitId window) {
  if (!LoadWindow(window)) ReportRuntimeError(0, "载入启动窗口失败");
}
void UnloadWindow(UnitId, bool) {}
bool IsWindowLoaded(UnitId) { return false; }
HWND WindowHandleOf(UnitId) { ReportRuntimeError(0, "指定窗口或窗口组件不存在或尚未载入"); }
std::optional<std::pair<UnitId, std::optional<UnitId>>> UnitOfWindowHandle(HWND) { return std::nullopt; }

template <class T>
T ReadControlProperty(UnitId, UnitId, PropertyKind) {
  return T();
}
template <class T>
T ReadControlProperty(UnitId, PropertyKind) {
  return T();
}
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, UnitId, PropertyKind);
template ByteString ReadControlProperty<ByteString>(UnitId, UnitId, PropertyKind);
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, PropertyKind);

void WriteControlProperty(UnitId, UnitId, PropertyKind, std::int32_t) {}
void WriteControlProperty(UnitId, UnitId, PropertyKind, const Text&) {}
void WriteControlProperty(UnitId, UnitId, PropertyKind, const ByteString&) {}
void WriteControlProperty(UnitId, PropertyKind, std::int32_t) {}
void WriteControlProperty(UnitId, PropertyKind, const Text&) {}

void FireControlEvent(UnitId, std::optional<UnitId>, EventKind, std::int32_t) {}
std::int32_t RunMessageLoop() { return 0; }
bool WaitForWorker(HANDLE object, DWORD timeoutMs) { return WaitForSingleObject(object, timeoutMs) == WAIT_OBJECT_0; }
bool ProgramEnding() { return false; }
void SetControlMessageRoutine(ControlType, ControlMessageRoutine) {}
