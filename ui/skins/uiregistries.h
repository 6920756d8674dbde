// The registries that map names in skins to code: control classes (a
// "control" element's "class"), view classes (a "view" element's name) and
// schemes (a template's "scheme"). Modules fill them at start-up; a scheme
// registers itself when made. Look-ups compare exactly and take the first
// record of a name, so the earliest registration wins. A scheme leaves the
// registry when it is destroyed, so the registry never answers a destroyed
// scheme. Main thread.
#pragma once

#include "core/ftypes.h"

class FControlNode;
class FViewNode;
class IController;
class UScheme;
class UView;

/** Makes a view for a node (one reference for the caller) or null. */
using UControlFactory = UView* (*) (FControlNode* node, IController* controller);
using UViewFactory = UView* (*) (FViewNode* node, IController* controller);

bool registerControlClass (const char8* name, UControlFactory factory);
bool registerViewClass (const char8* name, UViewFactory factory);
/** Removes every record of the name; false when there was none. For the
 * tests of start-up hooks that register classes. */
bool unregisterControlClass (const char8* name);
bool unregisterViewClass (const char8* name);
/** The scheme is not counted; it leaves when destroyed (forgetScheme). */
bool registerScheme (const char8* name, UScheme* scheme);
/** Removes every record of the scheme (its destructor calls this). */
void forgetScheme (UScheme* scheme);

/** The factory of the first record of the name; null when none. */
UControlFactory findControlClass (const char8* name);
UViewFactory findViewClass (const char8* name);
UScheme* findRegisteredScheme (const char8* name);
bool isControlClassRegistered (const char8* name);
bool isViewClassRegistered (const char8* name);
bool isSchemeRegistered (const char8* name);

/** The size of a scheme metric name ("margin", "buttonheight", ...,
 * "dlg.btn.sizer.inset"), 0 to 23; -1 for another name. */
int32 schemeSizeIndex (const char8* name);
