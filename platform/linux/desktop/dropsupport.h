// The content view as the destination of drags (the framework's UDragPack
// hears them) and the data of the system's clipboard and drags read into
// packages (pasteboard.cpp). Main thread.
#pragma once

#include "core/ftypes.h"

class DesktopWindow;
class UStdDataPackage;

typedef struct _GtkSelectionData GtkSelectionData;

namespace DropSupport {

/** Makes the window's content view a drop target for every kind we read. */
void install (DesktopWindow* window);

/** The window goes: a drag over it (a drop waiting for its data too) ends
 * there, told to its source as refused. */
void forget (DesktopWindow* window);

/** Adds what selection data of one target holds to the package: objects of
 * this process named by the private target, paths of a URI list, UTF-8
 * text, rich text, a PNG image. False when it held nothing we could read. */
bool readTarget (const char* target, const uint8* data, int64 size, UStdDataPackage& package);

} // namespace DropSupport
