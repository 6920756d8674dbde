// Reaching a project root's attributes from the export's controllers: the
// root's attribute face (IProjectObject2) and the active root.
//
// Threads: main thread only.
#pragma once

#include "core/iptr.h"

class IProject2;
class IProjectObject2;

/** The project's attribute face (a reference), or null. */
IPtr<IProjectObject2> exportProjectFace (IProject2* project);
/** The open projects' active root, or null. */
IProject2* exportActiveProject ();
