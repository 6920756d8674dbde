// The clipboard: free operations that join the data packages with the
// platform's clipboard. The platform clipboard keeps data of its own, so a
// package handed to it may go at once. Main thread.
#pragma once

#include "core/iptr.h"

class CmObject;
class IDataPackage;

namespace UClipboard {

/** A new empty package; the caller owns it. */
IDataPackage* newDataPackage ();
/** What the clipboard holds (a reference for the caller), or null. */
IDataPackage* getData ();
/** The clipboard's first object with a reference for the caller: of the
 * class (with bases) when a name is given; null when there is none. */
IPtr<CmObject> getObject (const char* className);
/** Puts the package on the clipboard, wrapped in a converter that derives no
 * objects; null empties the clipboard. Takes over the caller's reference. */
void setData (IDataPackage* package);
/** Puts one object on the clipboard (the package adds its own reference). */
void putObject (CmObject* object);

} // namespace UClipboard
