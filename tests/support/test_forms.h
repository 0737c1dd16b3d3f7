// Copies of window descriptions for tests: same windows and controls, with every event of
// every window and control bound to a recorder. The descriptions' own handlers run only
// where a test keeps them, and a test can add an action to any event.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "runtime/form.h"
#include "runtime/unit.h"

struct EventRecord {
  UnitId Unit;  // the control, or the window for a window's event
  EventKind Event;
  std::int32_t Code = 0;
  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

class TestForms {
 public:
  // One TestForms exists at a time.
  explicit TestForms(std::span<const WindowTemplate* const> originals);
  TestForms(const TestForms&) = delete;
  TestForms& operator=(const TestForms&) = delete;
  ~TestForms();

  std::span<const WindowTemplate* const> Windows() const { return windowPointers_; }

  // The description's own handlers of that event run too, after the recorder.
  void KeepOriginal(UnitId unit, EventKind event);
  // Runs after the recorder and any kept handler.
  void On(UnitId unit, EventKind event, std::function<void(std::int32_t)> action);

  // Every event fired so far, in order.
  const std::vector<EventRecord>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  std::int32_t Count(UnitId unit, EventKind event) const;

  void Dispatch(std::size_t slot, std::int32_t code);

 private:
  struct Slot {
    UnitId Unit;
    EventKind Event;
    std::vector<EventBinding> Originals;
    bool KeepOriginals = false;
    std::vector<std::function<void(std::int32_t)>> Actions;
  };
  Slot* Find(UnitId unit, EventKind event);
  std::span<const EventBinding> BindingsFor(UnitId unit, std::span<const EventKind> events,
                                        std::span<const EventBinding> originals);

  std::vector<Slot> slots_;
  std::vector<std::vector<EventBinding>> bindings_;
  std::vector<std::vector<ControlTemplate>> controls_;
  std::vector<WindowTemplate> windows_;
  std::vector<const WindowTemplate*> windowPointers_;
  std::vector<EventRecord> log_;
};
