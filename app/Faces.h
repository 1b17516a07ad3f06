#pragma once
// The program's faces wired to their windows: which window opens for the launcher's buttons, the
// editor's exports to other simulators, the launcher's import hooks. The program does it once at
// its start; the window exerciser's tests do it to drive the faces as the program does.

void WireFaces();
// The editor's dialogs kept beside their work in other faces: the GIS-data imports and the export
// (part of WireFaces).
void WireEditorDialogs();
