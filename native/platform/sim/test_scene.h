// A scene that the simulated desktop's tests share: one app with a window holding a button
// and a text field. Test-only.
#pragma once

#include "native/platform/sim/scene.h"

namespace platform::sim::testing {

inline Scene notesScene() {
  Scene scene = Scene::standard();
  AppSpec notes = app(50001, "com.example.notes", "Notes");
  notes.element.child(window("Untitled", {{100, 100}, {800, 600}}, "win")
                          .child(node("AXButton", "ok").set("AXTitle", "OK").action("AXPress")
                                     .set("AXPosition", Point{120, 150}).set("AXSize", Size{60, 20}))
                          .child(node("AXTextField", "field").set("AXValue", "hello", true)
                                     .set("AXEnabled", 1)));  // a number where a boolean belongs
  notes.element.refer("AXFocusedWindow", "win");
  scene.apps.push_back(notes);
  scene.windows.push_back(serverWindow(7, 50001, {{100, 100}, {800, 600}}));
  return scene;
}

}  // namespace platform::sim::testing
