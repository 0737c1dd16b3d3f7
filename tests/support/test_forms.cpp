/*
 * Copies window templates and rebinds every window event, plus the events of button, TCP client
 * and skin frame controls, to generated trampolines. This lets a test see each event fire, count
 * it, and choose whether the program's own handlers still run. Each bound (unit, event) pair gets
 * a slot index n, and Plain<n> and WithCode<n> call Dispatch(n) on the current instance. Dispatch
 * logs the event, runs the original handlers if KeepOriginal was called for that pair, and then
 * runs the actions added with On. The most recently constructed instance receives the events.
 */
#include "test_forms.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace {

// The number of trampolines; forms that need more slots abort construction.
constexpr std::size_t kSlots = 96;
// Set by the constructor and cleared by the matching destructor; the trampolines do nothing while
// it is null.
TestForms* current = nullptr;

template <std::size_t N>
void Plain() {
  if (current) current->Dispatch(N, 0);
}
template <std::size_t N>
void WithCode(std::int32_t code) {
  if (current) current->Dispatch(N, code);
}

template <std::size_t... N>
constexpr auto PlainTable(std::index_sequence<N...>) {
  return std::array<EventBinding::Handler, sizeof...(N)>{&Plain<N>...};
}
template <std::size_t... N>
constexpr auto WithCodeTable(std::index_sequence<N...>) {
  return std::array<EventBinding::HandlerWithCode, sizeof...(N)>{&WithCode<N>...};
}
constexpr auto kPlain = PlainTable(std::make_index_sequence<kSlots>());
constexpr auto kWithCode = WithCodeTable(std::make_index_sequence<kSlots>());

constexpr std::array kWindowEvents{EventKind::Created, EventKind::Moved, EventKind::Resized, EventKind::Destroying};
constexpr std::array kButtonEvents{EventKind::Clicked};
constexpr std::array kClientEvents{EventKind::DataArrived, EventKind::ConnectionClosed};
constexpr std::array kFrameEvents{EventKind::SkinFrameEvent};

// Controls of other types get an empty binding list, which clears the events they had in the copy.
std::span<const EventKind> EventsOf(ControlType type) {
  switch (type) {
    case ControlType::PushButton:
    case ControlType::CheckBox:
    case ControlType::RadioButton: return kButtonEvents;
    case ControlType::TcpClient: return kClientEvents;
    case ControlType::SkinFrame: return kFrameEvents;
    default: return {};
  }
}

}  // namespace

TestForms::TestForms(std::span<const WindowTemplate* const> originals) {
  current = this;
  std::size_t bindingLists = 0;
  // One binding list per window plus one per control, matching the BindingsFor calls below.
  for (const WindowTemplate* w : originals) bindingLists += 1 + w->Controls.size();
  // Every span below points into these, so they are sized once and never grow.
  bindings_.reserve(bindingLists);
  controls_.reserve(originals.size());
  windows_.reserve(originals.size());
  slots_.reserve(kSlots);
  for (const WindowTemplate* original : originals) {
    WindowTemplate window = *original;
    std::vector<ControlTemplate> controls(original->Controls.begin(), original->Controls.end());
    for (ControlTemplate& c : controls) c.Events = BindingsFor(c.Id, EventsOf(c.Type), c.Events);
    controls_.push_back(std::move(controls));
    window.Controls = controls_.back();
    window.Events = BindingsFor(window.Id, kWindowEvents, original->Events);
    windows_.push_back(window);
  }
  // Pointers are taken once windows_ is complete; the earlier reserve keeps them stable.
  for (const WindowTemplate& w : windows_) windowPointers_.push_back(&w);
}

TestForms::~TestForms() {
  if (current == this) current = nullptr;
}

std::span<const EventBinding> TestForms::BindingsFor(UnitId unit, std::span<const EventKind> events,
                                                 std::span<const EventBinding> originals) {
  std::vector<EventBinding> bindings;
  for (EventKind event : events) {
    // Aborts rather than index past the trampoline tables.
    if (slots_.size() == kSlots) std::abort();
    Slot slot{unit, event, {}, false, {}};
    for (const EventBinding& b : originals)
      if (b.Event == event) slot.Originals.push_back(b);
    const std::size_t n = slots_.size();
    slots_.push_back(std::move(slot));
    // SkinFrameEvent carries a code, so it uses the coded trampoline; other events dispatch with
    // code 0.
    if (event == EventKind::SkinFrameEvent) bindings.emplace_back(event, kWithCode[n]);
    else bindings.emplace_back(event, kPlain[n]);
  }
  bindings_.push_back(std::move(bindings));
  return bindings_.back();
}

TestForms::Slot* TestForms::Find(UnitId unit, EventKind event) {
  // A linear search; an unknown pair returns null, so KeepOriginal and On then do nothing.
  for (Slot& s : slots_)
    if (s.Unit == unit && s.Event == event) return &s;
  return nullptr;
}

void TestForms::KeepOriginal(UnitId unit, EventKind event) {
  if (Slot* s = Find(unit, event)) s->KeepOriginals = true;
}

void TestForms::On(UnitId unit, EventKind event, std::function<void(std::int32_t)> action) {
  if (Slot* s = Find(unit, event)) s->Actions.push_back(std::move(action));
}

std::int32_t TestForms::Count(UnitId unit, EventKind event) const {
  std::int32_t n = 0;
  // Counts from the log, so every firing is included whether or not any actions ran.
  for (const EventRecord& r : log_)
    if (r.Unit == unit && r.Event == event) ++n;
  return n;
}

void TestForms::Dispatch(std::size_t n, std::int32_t code) {
  Slot& slot = slots_[n];
  log_.push_back({slot.Unit, slot.Event, code});
  if (slot.KeepOriginals) {
    for (const EventBinding& b : slot.Originals) {
      // A binding may hold both a plain and a coded handler, and each one present runs.
      if (b.Plain) b.Plain();
      if (b.WithCode) b.WithCode(code);
    }
  }
  // Copied: an action may add actions.
  const auto actions = slot.Actions;
  for (const auto& action : actions) action(code);
}
